#include "tools/ctl/input/listed_boards.h"

#include <chrono>

#include "board/dorlit_board.h"

namespace ctl {
namespace {

std::vector<ListedBoard> listedBoards(CtlSession& session, const CommonOptions& options) {
    std::vector<ListedBoard> found;
    for (hid::ListedDevice& listed : session.backend().listDevices()) {
        if (options.path && listed.path != *options.path) {
            continue;
        }
        auto details = session.backend().describeDevice(listed);
        if (!details ||
            !board::isBoard(details->attributes.VendorID, details->attributes.ProductID)) {
            continue;
        }
        BoardRow row{listed.path, std::string(), details->attributes.VersionNumber};
        found.push_back({{std::move(listed), std::move(details)}, std::move(row)});
    }
    return found;
}

}  // namespace

std::vector<ListedBoard> waitForListedBoards(CtlSession& session, const CommonOptions& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.wait;
    std::vector<ListedBoard> found = listedBoards(session, options);
    // Nothing wakes the loop on a plug here (no change watch): it looks again each slice.
    while (found.empty() && !session.stopRequested() &&
           std::chrono::steady_clock::now() < deadline) {
        session.loop().runOnce(CtlSession::kLoopSlice);
        found = listedBoards(session, options);
    }
    return found;
}

}  // namespace ctl
