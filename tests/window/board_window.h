#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/zephan_form.h"
#include "board/dorlit_board.h"
#include "platform/gui/design_look.h"
#include "platform/gui/qt_main_thread.h"
#include "platform/hid/sim/simulated_backend.h"

using Report = std::vector<std::uint8_t>;
using Reports = std::vector<Report>;

// The report every claim writes: all eight LEDs off.
inline const Report kAllOff{0x00, 0x00};

// The real main window on a simulated HID system, driven through Qt's offscreen platform.
class BoardWindow : public ::testing::Test {
protected:
    // Makes and shows the window, as the program's start does.
    void open() {
        form = std::make_unique<TfrmMain>(sim.sharedHandle(), mainThread);
        form->show();
    }

    // Runs what the main loop has queued (device-change broadcasts, the start-up rescan).
    static void settle() {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    template <class Condition>
    static bool waitFor(Condition condition) {
        return QTest::qWaitFor(condition, 5000);
    }

    bool waitForBoard() {
        return waitFor([&] { return form->BoardDevice != nullptr; });
    }
    // Until the claimed board's reading has begun: reports sent from then on arrive.
    bool waitForReading() {
        return waitFor([&] { return form->BoardDevice && form->BoardDevice->ReadingBegun(); });
    }
    // A click on an identity button and the read it starts coming back to `label`, which
    // shows a mark until then. False when the read never came back.
    bool clickAndWaitForLabel(QPushButton* button, gui::CaptionLabel* label) {
        static const QString kPending = QStringLiteral("\x01 read pending");
        label->setCaption(kPending);
        QTest::mouseClick(button, Qt::LeftButton);
        return waitFor([&] { return label->caption() != kPending; });
    }
    bool waitForNoBoard() {
        return waitFor(
            [&] { return form->lblHIDstatus->caption() == u"Dorlit Board not detected"; });
    }

    // Counts the input reports the form has handled; set before the board is claimed.
    void countDeliveries() {
        auto handler = form->HidCtl->OnDeviceData;
        form->HidCtl->OnDeviceData = [this, handler](hid::TJvHidDevice* device,
                                                     std::uint8_t reportId,
                                                     const std::uint8_t* data, std::uint16_t size) {
            handler(device, reportId, data, size);
            ++delivered;
        };
    }

    QString status() const { return form->lblHIDstatus->caption(); }
    QColor statusColour() const { return gui::color(form->lblHIDstatus); }

    void expectNoBoardPresentation() const {
        EXPECT_EQ(status(), QStringLiteral("Dorlit Board not detected"));
        EXPECT_EQ(statusColour(), gui::clRed());
        for (QCheckBox* box : form->LedBoxes) {
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        }
        EXPECT_EQ(LedMask, 0);
        for (QPushButton* button : buttons()) {
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        }
    }

    void expectBoardPresentation() const {
        EXPECT_EQ(status(), QStringLiteral("Dorlit Board detected"));
        EXPECT_EQ(statusColour(), gui::clGreen());
        for (QCheckBox* box : form->LedBoxes) {
            EXPECT_TRUE(box->isEnabled()) << box->text().toStdString();
        }
        for (QPushButton* button : buttons()) {
            EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        }
    }

    std::vector<QPushButton*> buttons() const {
        return {form->Button1, form->Button2, form->Button3, form->Button5};
    }

    // A user's click on LED box `bit`.
    void clickBox(int bit) {
        QTest::mouseClick(form->LedBoxes[static_cast<std::size_t>(bit)], Qt::LeftButton);
    }

    // The window's reports travel on the board's writing thread. These wait until `board` has
    // been asked for `count` writes in all (taken or not), then give what reached it.
    Reports writtenTo(hid::sim::SimulatedBackend::DeviceId board, int count) {
        waitFor([&] { return sim.writeAttemptCount(board) >= count; });
        return sim.writtenReports(board);
    }
    // A click on LED box `bit` of the held `board`, and the write it makes reaching the board:
    // the board takes the reports one by one, as at a person's pace.
    void clickBoxOn(hid::sim::SimulatedBackend::DeviceId board, int bit) {
        const int before = sim.writeAttemptCount(board);
        clickBox(bit);
        EXPECT_TRUE(waitFor([&] { return sim.writeAttemptCount(board) > before; }))
            << "no write for the click on box " << bit;
    }

    static hid::sim::DeviceProfile otherDevice(std::uint16_t vendor, std::uint16_t product) {
        hid::sim::DeviceProfile profile;
        profile.attributes = {vendor, product, 0x0100};
        return profile;
    }

    hid::sim::SimulatedBackend sim;
    gui::QtMainThread mainThread;
    std::atomic<int> delivered{0};
    std::unique_ptr<TfrmMain> form;
};
