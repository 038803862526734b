#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/dorlit_board.h"
#include "platform/hid/hid_device_controller.h"
#include "platform/hid/plain_main_loop.h"
#include "platform/hid/sim/simulated_backend.h"

// A controller over the simulated backend, driven by a hand-cranked main loop.
class ControllerFixture : public ::testing::Test {
protected:
    hid::sim::SimulatedBackend sim;
    hid::PlainMainLoop loop;
    std::unique_ptr<hid::TJvHidDeviceController> controller;
    int deviceChanges = 0;

    void makeController() {
        controller = std::make_unique<hid::TJvHidDeviceController>(sim, loop);
        controller->OnDeviceChange = [this] { ++deviceChanges; };
    }

    // Runs queued calls until none is left and no scan is under way (broadcasts, the start-up
    // scan, deliveries). The bound only keeps a fault from hanging the run.
    void settle() { settleLoop(loop, controller.get()); }

    static void settleLoop(hid::PlainMainLoop& loop, const hid::TJvHidDeviceController* ctl) {
        loop.runUntil([&] { return loop.pendingCount() == 0 && (!ctl || !ctl->ScanPending()); },
                      std::chrono::seconds(20));
    }

    // Runs the loop until the device's reading thread has begun reading: reports sent from
    // then on are delivered.
    bool waitForReading(hid::sim::SimulatedBackend::DeviceId id) {
        return loop.runUntil([&] { return sim.readingChannelCount(id) > 0; },
                             std::chrono::seconds(20));
    }

    // The list as instance identities, attached ones plain and unplugged ones in brackets.
    std::vector<std::string> listing() const {
        std::vector<std::string> entries;
        for (int i = 0; i < controller->Count(); ++i) {
            const auto* device = controller->DeviceAt(i);
            entries.push_back(device->Attached() ? device->DevicePath()
                                                 : "[" + device->DevicePath() + "]");
        }
        return entries;
    }

    static hid::sim::DeviceProfile deviceAt(std::string path, std::uint16_t vid = board::kVendorId,
                                            std::uint16_t pid = board::kProductId) {
        auto profile = board::simulatedBoard();
        profile.path = std::move(path);
        profile.attributes.VendorID = vid;
        profile.attributes.ProductID = pid;
        return profile;
    }
};
