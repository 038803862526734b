#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/dorlit_board.h"
#include "board/simulated_board.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/main_loop/plain_main_loop.h"
#include "platform/hid/sim/simulated_backend.h"
#include "tests/hid/rescue_if_stuck.h"

// A controller over the simulated backend, driven by a hand-cranked main loop. Every test ends
// with the controller gone and no thread of the device layer left: each one holds the backend
// the controller was given while it runs, so that backend must be let go.
class ControllerFixture : public ::testing::Test {
protected:
    hid::sim::SimulatedBackend sim;
    hid::PlainMainLoop loop;
    std::unique_ptr<hid::TJvHidDeviceController> controller;
    // The backend the controller was given.
    std::weak_ptr<hid::HidBackend> handedOut;
    int deviceChanges = 0;

    void makeController() {
        const auto backend = sim.sharedHandle();
        handedOut = backend;
        controller = std::make_unique<hid::TJvHidDeviceController>(backend, loop);
        controller->OnDeviceChange = [this] { ++deviceChanges; };
    }

    void TearDown() override {
        controller.reset();
        EXPECT_TRUE(allThreadsEnded()) << "a thread of the device layer outlived the test";
    }

    // Waits until every thread the controller left in a call has ended and let the backend go.
    bool allThreadsEnded() const {
        return eventually([&] { return handedOut.expired(); });
    }

    // Runs queued calls until none is left and no scan is under way (broadcasts, the start-up
    // scan, deliveries). The bound only keeps a fault from hanging the run.
    void settle() { settleLoop(loop, controller.get()); }

    static void settleLoop(hid::PlainMainLoop& loop, const hid::TJvHidDeviceController* ctl) {
        loop.runUntil([&] { return loop.pendingCount() == 0 && (!ctl || !ctl->ScanPending()); },
                      std::chrono::seconds(20));
    }

    // Runs the loop until the claimed device's reading has begun: reports sent from then on
    // are delivered.
    bool waitForReading(const hid::TJvHidDevice* device) {
        return loop.runUntil([&] { return device->ReadingBegun(); }, std::chrono::seconds(20));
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

// A board claimed with its reading running, as the window holds it.
class HeldBoard : public ControllerFixture {
protected:
    hid::sim::SimulatedBackend::DeviceId board = 0;
    hid::TJvHidDevice* held = nullptr;
    int deliveries = 0;

    void SetUp() override {
        board = sim.plug(board::simulatedBoard());
        makeController();
        controller->OnDeviceData = [this](hid::TJvHidDevice*, std::uint8_t, const std::uint8_t*,
                                          std::uint16_t) { ++deliveries; };
        settle();
        ASSERT_TRUE(controller->ClaimDeviceAt(0, held));
        ASSERT_TRUE(waitForReading(held));
    }
};
