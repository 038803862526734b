#pragma once

#include <vector>

#include "platform/hid/hid_backend.h"
#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/input/board_choice.h"
#include "tools/ctl/output/board_lines.h"

namespace ctl {

// One board as the system lists it, found without the device controller.
struct ListedBoard {
    hid::ListedDevice listed;
    BoardRow row;  // the serial number empty where it was not read
};

// The boards that --serial and --path (in `options`) allow, in list order. One-shot commands
// take them from here: the controller's start (its scanning thread, an identifying open of
// every device for reports, the change watch) would cost them more than their own work. Each
// device is identified as the controller identifies it, by the attributes of a query-only
// channel, which asks the device nothing (on Linux it opens nothing). Only a board is asked
// for its serial number, for output that shows it (`serials`) or for --serial; each such
// request runs on a worker thread of its own, waited for at most waits::kQuery, and its answer
// is checked against the language list, as the controller's devices do. Waits up to --wait
// for one to be plugged in, or until the user interrupts.
std::vector<ListedBoard> waitForListedBoards(CtlSession& session, const CommonOptions& options,
                                             SerialNumbers serials);

}  // namespace ctl
