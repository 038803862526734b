#pragma once

#include <string>

namespace vboard {

// One port of the kernel's USB/IP virtual host controller (vhci_hcd), taken and given back
// through its sysfs files. The device on it is played over a socket the kernel holds one end
// of; destroying the port detaches it, so the kernel never keeps a device nobody plays.
class VhciPort {
public:
    // Checks that vhci_hcd is there (`vhciDirectory`); throws BoardError naming what is missing.
    explicit VhciPort(std::string vhciDirectory);
    ~VhciPort();
    VhciPort(const VhciPort&) = delete;
    VhciPort& operator=(const VhciPort&) = delete;

    // Attaches a high-speed device whose USB/IP messages travel over `kernelsSocket` to a free
    // port; the kernel takes its own reference to the socket. Throws BoardError when no port
    // is free or the kernel refuses.
    void attach(int kernelsSocket);

    // Detaches the device; nothing when none is attached. To be called before the socket
    // closes: once the kernel sees the socket end it frees the port itself. Throws BoardError
    // when the kernel refuses for another reason than having dropped the device already; the
    // port counts as given back either way.
    void detach();

    // Forgets the port without asking the kernel, which has freed it itself (the socket ended).
    void forget() { port_ = -1; }

    bool attached() const { return port_ >= 0; }

private:
    std::string directory_;
    int port_ = -1;
};

}  // namespace vboard
