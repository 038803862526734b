#pragma once

#include <string>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/board_transport.h"
#include "tools/virtual_board/configfs_tree.h"

namespace vboard {

// Where the gadget transport finds the kernel's interfaces; tests point them elsewhere.
struct GadgetPaths {
    std::string configfs = "/sys/kernel/config";
    std::string udcClass = "/sys/class/udc";
    std::string charDevices = "/sys/dev/char";
    std::string devices = "/dev";
};

// A USB gadget with the HID function, made through configfs and bound to a USB device
// controller (a real one, or dummy_hcd's software one, whose host side is this machine). The
// host sees a real USB device, string descriptors included. The whole gadget is removed again
// when the object is destroyed.
class GadgetTransport : public BoardTransport {
public:
    // Checks for a UDC (`udcName`, or the first one when empty), configfs and the gadget
    // support, then builds the gadget; throws BoardError naming what is missing.
    GadgetTransport(BoardIdentity identity, std::string udcName, GadgetPaths paths = {});
    ~GadgetTransport() override;

    void plug() override;
    void unplug() override;
    bool plugged() const override { return plugged_; }
    bool sendInput(std::uint8_t reportId, std::span<const std::uint8_t> data) override;
    // While output reports are not to be taken the function is not read at all.
    int pollFd() const override { return outputTaken_ ? functionFd_.get() : -1; }
    std::vector<OutputReport> receive() override;
    bool holdsInputUntilRead() const override { return true; }
    bool hostReading() override;
    short inputRoomEvents() const override;
    // Only BoardFault::OutputNeverTaken: the function's strings are the kernel's to answer.
    bool setFault(BoardFault fault) override;

    const std::string& udcName() const { return udcName_; }

private:
    void build();
    hid::UniqueFd openFunctionDevice() const;

    BoardIdentity identity_;
    std::string udcName_;
    GadgetPaths paths_;
    std::string gadgetDir_;
    std::string functionDir_;
    ConfigfsTree tree_;
    hid::UniqueFd functionFd_;  // /dev/hidgN: the firmware's end of the HID function
    bool plugged_ = false;
    bool sentSincePlug_ = false;
    bool hostTookInput_ = false;
    bool outputTaken_ = true;
};

}  // namespace vboard
