#pragma once

#include <vector>

#include "tools/ctl/ctl_options.h"
#include "tools/ctl/ctl_session.h"
#include "tools/ctl/input/device_choice.h"
#include "tools/ctl/output/board_lines.h"

namespace ctl {

// One board as the system lists it, found without the device controller. The row's serial
// number is empty: reading it is a request to the board, which the controller bounds.
struct ListedBoard {
    DescribedDevice device;
    BoardRow row;
};

// The boards that --path (in `options`) allows, in list order, from what the system tells of
// each device: no device is opened and no thread started. For a one-shot command that needs
// no serial number, where the controller's start (its scan, an identifying open of every
// device, the change watch) would cost more than the command. `options.serial` must be empty.
// Waits up to --wait for one to be plugged in, or until the user interrupts.
std::vector<ListedBoard> waitForListedBoards(CtlSession& session, const CommonOptions& options);

}  // namespace ctl
