/*
 * Pins down what hid::TJvHidDeviceController promises about its list, claims, enumeration and
 * change notifications, over a simulated backend. A test plugs or unplugs devices, calls settle()
 * so that the queued rescan runs, then reads listing() or the deviceChanges count kept by the
 * fixture's handler. Claims and releases act at once, without the loop. OpenNoting runs a table of
 * calls against a backend whose access rights change after the scan.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/hid/controller_fixture.h"

namespace {

using hid::TJvHidDevice;
using Listing = std::vector<std::string>;

class ControllerContract : public ControllerFixture {};

TEST_F(ControllerContract, StartUpRescanRunsFromTheLoopAndReportsEvenAnEmptyList) {
    makeController();
    EXPECT_EQ(deviceChanges, 0) << "the rescan waits for the main loop";
    settle();
    EXPECT_EQ(deviceChanges, 1);
    EXPECT_EQ(controller->Count(), 0);

    sim.broadcast();  // nothing changed: no notification
    settle();
    EXPECT_EQ(deviceChanges, 1);
}

// One device is there before the controller and one comes after it, so both the start-up scan and
// a later plug are shown to stay silent.
TEST_F(ControllerContract, WithoutHidServicesNothingIsListedOrReported) {
    sim.setServicesPresent(false);
    sim.plug(deviceAt("a"));
    makeController();
    settle();
    sim.plug(deviceAt("b"));
    settle();
    EXPECT_EQ(deviceChanges, 0);
    EXPECT_EQ(controller->Count(), 0);
    EXPECT_EQ(controller->EnumerateDevices(), 0);
}

TEST_F(ControllerContract, ListKeepsArrivalOrderAndDropsUnclaimedDevicesThatLeave) {
    const auto a = sim.plug(deviceAt("a"));
    sim.plug(deviceAt("b"));
    makeController();
    settle();
    EXPECT_EQ(listing(), (Listing{"a", "b"}));

    sim.plug(deviceAt("c"));
    settle();
    EXPECT_EQ(listing(), (Listing{"a", "b", "c"}));
    // The start-up scan counted once, whatever it found, and the arrival of c is the second. The
    // departure of a makes it three.
    EXPECT_EQ(deviceChanges, 2);

    sim.unplug(a);
    settle();
    EXPECT_EQ(listing(), (Listing{"b", "c"}));
    EXPECT_EQ(deviceChanges, 3);
}

TEST_F(ControllerContract, EnumerationPassesIndicesThatClaimTheVeryDevice) {
    sim.plug(deviceAt("a", 0x1111, 0x2222));
    sim.plug(deviceAt("b"));
    makeController();
    settle();

    std::vector<std::pair<std::string, int>> visits;
    TJvHidDevice* claimed = nullptr;
    controller->OnEnumerate = [&](TJvHidDevice* device, int index) {
        visits.emplace_back(device->DevicePath(), index);
        if (board::isBoard(device->VendorID(), device->ProductID())) {
            controller->ClaimDeviceAt(index, claimed);
            // The handler returns true for a, whose IDs are not the board's, and false for b once
            // the claim has succeeded. The visit that returned false still counts, hence the
            // result of 2.
            return claimed == nullptr;
        }
        return true;
    };
    EXPECT_EQ(controller->EnumerateDevices(), 2);
    EXPECT_EQ(visits, (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}}));
    ASSERT_NE(claimed, nullptr);
    EXPECT_EQ(claimed->DevicePath(), "b");
    EXPECT_TRUE(claimed->IsClaimed());
}

TEST_F(ControllerContract, ClaimRefusesBadIndicesAndSecondClaims) {
    sim.plug(deviceAt("a"));
    makeController();
    settle();

    struct Case {
        int index;
        bool claims;
    };
    // With one device listed, 0 is the only valid index. The order matters: the first claim of 0
    // succeeds, and the same call is then refused because the device is taken.
    for (const Case& c : {Case{-1, false}, Case{1, false}, Case{0, true}, Case{0, false}}) {
        // Starts out non-null, so a null after a refused claim shows that the call cleared it.
        TJvHidDevice* out = controller->DeviceAt(0);  // every call sets it first
        EXPECT_EQ(controller->ClaimDeviceAt(c.index, out), c.claims) << c.index;
        EXPECT_EQ(out != nullptr, c.claims) << c.index;
    }
}

TEST_F(ControllerContract, ClaimedDeviceThatLeavesStaysListedUntilReleased) {
    const auto a = sim.plug(deviceAt("a"));
    sim.plug(deviceAt("b"));
    makeController();
    settle();
    TJvHidDevice* held = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, held));

    sim.unplug(a);
    settle();
    EXPECT_EQ(listing(), (Listing{"[a]", "b"}));
    EXPECT_FALSE(held->Attached());
    EXPECT_EQ(deviceChanges, 2);

    // Every later rescan counts it as unplugged again.
    sim.broadcast();
    settle();
    EXPECT_EQ(deviceChanges, 3);

    // Enumeration skips it but keeps its index for the others.
    std::vector<int> indices;
    controller->OnEnumerate = [&](TJvHidDevice*, int index) {
        indices.push_back(index);
        return true;
    };
    EXPECT_EQ(controller->EnumerateDevices(), 1);
    EXPECT_EQ(indices, std::vector<int>{1});

    // No settle() follows: the release itself takes the unplugged entry off the list, and b moves
    // up to index 0.
    controller->ReleaseDevice(held);
    EXPECT_EQ(listing(), (Listing{"b"}));
}

TEST_F(ControllerContract, ReleasingAnAttachedDevicePutsAFreshObjectInItsPlace) {
    sim.plug(deviceAt("a"));
    sim.plug(deviceAt("b"));
    makeController();
    settle();
    TJvHidDevice* held = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(1, held));

    // The release leaves an unclaimed entry for b at index 1 straight away, with no rescan needed.
    // A new claim hands out the same pointer that DeviceAt() returned.
    controller->ReleaseDevice(held);
    EXPECT_EQ(listing(), (Listing{"a", "b"}));
    TJvHidDevice* fresh = controller->DeviceAt(1);
    EXPECT_FALSE(fresh->IsClaimed());
    EXPECT_EQ(fresh->DevicePath(), "b");
    TJvHidDevice* again = nullptr;
    EXPECT_TRUE(controller->ClaimDeviceAt(1, again));
    EXPECT_EQ(again, fresh);
}

TEST_F(ControllerContract, ReplugIsANewDeviceEvenOnTheSamePath) {
    const auto first = sim.plug(deviceAt("same"));
    makeController();
    settle();
    TJvHidDevice* held = nullptr;
    ASSERT_TRUE(controller->ClaimDeviceAt(0, held));

    // Both steps happen before the loop runs, so the rescan finds a device on the path it already
    // knew. Matching by path alone would leave a single "same" that still looked attached. Instead
    // the claimed entry becomes unplugged and the newcomer gets an entry of its own.
    sim.unplug(first);
    sim.plug(deviceAt("same"));
    settle();
    EXPECT_EQ(listing(), (Listing{"[same]", "same"}));
}

TEST_F(ControllerContract, DevicesThatCannotBeOpenedOrIdentifiedNeverEnterTheList) {
    // A device is left out when both kinds of open fail or when its attributes cannot be read.
    // Losing read/write access alone does not bar it: "query-only" still opens for queries and is
    // listed.
    auto unopenable = deviceAt("unopenable");
    unopenable.opensReadWrite = false;
    unopenable.opensQueryOnly = false;
    auto queryOnly = deviceAt("query-only");
    queryOnly.opensReadWrite = false;
    auto anonymous = deviceAt("anonymous");
    anonymous.attributesReadable = false;
    sim.plug(unopenable);
    sim.plug(queryOnly);
    sim.plug(anonymous);
    sim.plug(deviceAt("good"));
    makeController();
    settle();
    EXPECT_EQ(listing(), (Listing{"query-only", "good"}));
}

TEST_F(ControllerContract, ADeviceTellsWhetherReadWriteAccessWasDenied) {
    struct Case {
        const char* path;
        bool opensReadWrite;
        hid::OpenRefusal refusal;
        bool denied;
    };
    // Only a refusal for lack of rights counts as denied. The third device cannot be opened for
    // reading and writing either, yet AccessDenied() stays false. In the first row the refusal
    // plays no part, since the open succeeds.
    const Case cases[] = {
        {"opens", true, hid::OpenRefusal::Other, false},
        {"no-rights", false, hid::OpenRefusal::AccessDenied, true},
        {"refused-otherwise", false, hid::OpenRefusal::Other, false},
    };
    for (const Case& c : cases) {
        auto profile = deviceAt(c.path);
        profile.opensReadWrite = c.opensReadWrite;
        profile.readWriteRefusal = c.refusal;
        sim.plug(profile);
    }
    makeController();
    controller->OnDeviceData = [](TJvHidDevice*, std::uint8_t, const std::uint8_t*, std::uint16_t) {
    };
    settle();
    // Devices are listed in the order they were plugged, so index i belongs to cases[i]. That
    // holds throughout the loop, because a released device that is still attached keeps its place.
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(controller->DeviceAt(i)->AccessDenied(), c.denied) << "as listed";
        TJvHidDevice* held = nullptr;
        ASSERT_TRUE(controller->ClaimDeviceAt(i, held));
        EXPECT_EQ(held->AccessDenied(), c.denied) << "after the claim";
        controller->ReleaseDevice(held);
        EXPECT_EQ(controller->DeviceAt(i)->AccessDenied(), c.denied) << "after the release";
    }
}

// The simulated system, where the user's rights to open devices for reading and writing change
// after the scan, as when a udev rule is put in or taken out while the program runs.
class RightsChangingBackend final : public hid::HidBackend {
public:
    // The test holds on to the flag and flips it, while this class only reads it. It is atomic
    // because opens may come from a thread of the device layer.
    RightsChangingBackend(std::shared_ptr<hid::HidBackend> system,
                          std::shared_ptr<const std::atomic<bool>> denied)
        : system_(std::move(system)), denied_(std::move(denied)) {}

    bool servicesPresent() const override { return system_->servicesPresent(); }
    std::vector<hid::ListedDevice> listDevices() override { return system_->listDevices(); }
    using HidBackend::open;
    // Denies read/write opens alone. Query opens still reach the simulated system, so a denied
    // device can be listed and claimed.
    std::unique_ptr<hid::HidChannel> open(const hid::ListedDevice& device, hid::OpenMode mode,
                                          hid::OpenRefusal& refusal) override {
        if (mode == hid::OpenMode::ReadWrite && denied_->load()) {
            refusal = hid::OpenRefusal::AccessDenied;
            return nullptr;
        }
        return system_->open(device, mode, refusal);
    }
    std::unique_ptr<hid::Subscription> watchDeviceChanges(
        hid::MainThread& mainThread, std::function<void()> broadcast) override {
        return system_->watchDeviceChanges(mainThread, std::move(broadcast));
    }

private:
    std::shared_ptr<hid::HidBackend> system_;
    std::shared_ptr<const std::atomic<bool>> denied_;
};

// A call that opens the claimed device's channel on demand; a read without waiting runs the
// loop until its answer has come.
struct OpeningCall {
    const char* name;
    void (*call)(TJvHidDevice&, hid::PlainMainLoop&);
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const OpeningCall& c, std::ostream* out) {
    *out << c.name;
}

const OpeningCall kOpeningCalls[] = {
    {"WriteReport",
     [](TJvHidDevice& d, hid::PlainMainLoop&) {
         const std::uint8_t report[] = {0x00, 0x01};
         std::uint32_t written = 0;
         d.WriteReport(report, 2, written);
     }},
    {"OpensForReports", [](TJvHidDevice& d, hid::PlainMainLoop&) { d.OpensForReports(); }},
    {"ReadInputReport", [](TJvHidDevice& d, hid::PlainMainLoop&) { d.ReadInputReport(0x00); }},
    {"ReadReportDescriptor",
     [](TJvHidDevice& d, hid::PlainMainLoop&) { d.ReadReportDescriptor(); }},
    {"ReadSerialString", [](TJvHidDevice& d, hid::PlainMainLoop&) { d.ReadSerialString(); }},
    {"ReadIndexedString",
     [](TJvHidDevice& d, hid::PlainMainLoop&) {
         d.ReadIndexedString(board::kInterfaceStringIndex);
     }},
    {"AskString",
     [](TJvHidDevice& d, hid::PlainMainLoop&) {
         d.AskString({hid::StringKind::Product, 0}, hid::waits::kQuery);
     }},
    {"ReadVendorStringLater",
     [](TJvHidDevice& d, hid::PlainMainLoop& loop) {
         bool answered = false;
         d.ReadVendorStringLater([&](const auto&) { answered = true; });
         // The callback writes to a local variable, so the answer has to arrive before this
         // function returns. Waiting also makes sure the open has taken place before the caller
         // checks AccessDenied().
         loop.runUntil([&] { return answered; }, std::chrono::seconds(20));
     }},
};

class OpenNoting : public ControllerFixture, public ::testing::WithParamInterface<OpeningCall> {};

// A device listed with one answer to the read/write open and asked after the rights changed
// tells the new answer: AccessDenied() says so, and queued writes follow it.
TEST_P(OpenNoting, ACallThatOpensTellsHowTheOpenWent) {
    const auto denied = std::make_shared<std::atomic<bool>>(false);
    {
        // Built by hand because makeController() would hand over the plain simulation. handedOut
        // must refer to this wrapper, since TearDown() takes its expiry as the sign that all
        // threads have ended.
        const auto backend = std::make_shared<RightsChangingBackend>(sim.sharedHandle(), denied);
        handedOut = backend;
        controller = std::make_unique<hid::TJvHidDeviceController>(backend, loop);
    }
    const std::uint8_t report[] = {0x00, 0x01};
    // In the first round the scan may open for reading and writing and the right is then
    // withdrawn: after the call AccessDenied() is true and WriteReportQueued() returns false. The
    // second round goes the other way, ending with false and true.
    for (const bool deniedAtScan : {false, true}) {
        SCOPED_TRACE(deniedAtScan ? "granted after the scan" : "denied after the scan");
        denied->store(deniedAtScan);
        const auto id = sim.plug(board::simulatedBoard());
        settle();
        TJvHidDevice* device = nullptr;
        ASSERT_TRUE(controller->ClaimDeviceAt(0, device));
        ASSERT_EQ(device->AccessDenied(), deniedAtScan) << "as listed";

        // Flipping the flag causes no broadcast and no rescan, so the new answer has to come from
        // the open made by the call under test.
        denied->store(!deniedAtScan);
        GetParam().call(*device, loop);
        EXPECT_EQ(device->AccessDenied(), !deniedAtScan);
        EXPECT_EQ(device->WriteReportQueued(report, 2), deniedAtScan);
        // Release and unplugging empty the list, so the next round's board is scanned under its
        // own flag and is again found at index 0.
        controller->ReleaseDevice(device);
        sim.unplug(id);
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OpenNoting, ::testing::ValuesIn(kOpeningCalls),
                         [](const ::testing::TestParamInfo<OpeningCall>& param) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, so each name in the table must be a plain
                             // identifier.
                             return std::string(param.param.name);
                         });

TEST_F(ControllerContract, BroadcastDuringARescanIsIgnored) {
    sim.plug(deviceAt("a"));
    makeController();
    bool nested = false;
    // Replaces the fixture's handler, so it has to keep the count itself.
    controller->OnDeviceChange = [&] {
        ++deviceChanges;
        // Plugs the extra device once only; a second notification would otherwise add another on
        // the same path.
        if (!nested) {
            nested = true;
            sim.plug(deviceAt("late"));
            loop.runPending();  // a nested loop inside the handler sees the broadcast
        }
    };
    settle();
    // The broadcast for "late" reached the controller while it was still inside the rescan. It was
    // dropped rather than kept for afterwards, so the device stays unlisted until the next
    // broadcast.
    EXPECT_EQ(deviceChanges, 1);
    EXPECT_EQ(listing(), (Listing{"a"}));

    sim.broadcast();
    settle();
    EXPECT_EQ(listing(), (Listing{"a", "late"}));
}

TEST_F(ControllerContract, EnumerationClosesWhatItOpenedOnUnclaimedDevices) {
    const auto a = sim.plug(deviceAt("a"));
    const auto b = sim.plug(deviceAt("b"));
    makeController();
    settle();
    TJvHidDevice* held = nullptr;
    controller->OnEnumerate = [&](TJvHidDevice* device, int index) {
        device->ReadVendorString();  // opens a channel for the request
        if (device->DevicePath() == "b") {
            // The claim comes after the read has opened a channel on b, so that channel must
            // survive both the claim and the end of the enumeration. The one on a is closed by the
            // time EnumerateDevices() returns.
            controller->ClaimDeviceAt(index, held);
        }
        return true;
    };
    controller->EnumerateDevices();
    EXPECT_EQ(sim.openChannelCount(a), 0);
    EXPECT_EQ(sim.openChannelCount(b), 1) << "a claimed device keeps its query channel";
    controller->ReleaseDevice(held);
    EXPECT_EQ(sim.openChannelCount(b), 0);
}

TEST_F(ControllerContract, SleepTimeTakesOnlyValuesFrom10To10000) {
    makeController();
    struct Case {
        int value;
        int expected;
    };
    // The cases build on each other, because a value out of range is ignored and not clamped: 9
    // leaves 100 in place instead of becoming 10, and 10001 and -5 leave the 10000 set just
    // before. Both limits are themselves accepted.
    for (const Case& c : {Case{9, 100}, Case{10, 10}, Case{10000, 10000}, Case{10001, 10000},
                          Case{-5, 10000}, Case{250, 250}}) {
        controller->SetDevThreadSleepTime(c.value);
        EXPECT_EQ(controller->DevThreadSleepTime(), c.expected) << c.value;
    }
}

}  // namespace
