#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "board/dorlit_board.h"
#include "platform/hid/devices/hid_device.h"
#include "platform/hid/devices/hid_device_controller.h"
#include "platform/hid/hid_backend.h"
#include "platform/hid/main_loop/main_thread.h"
#include "ui_zephan_form.h"

class QCheckBox;
class QMessageBox;

// The wanted LED states, one byte for the whole program (the window is its only user): bit k is
// the wanted state of the LED on port pin k of the board (board::pinName).
extern std::uint8_t LedMask;

// The main window. Its controls come from its design (zephan_form.ui) and are its public fields,
// as are the controller and the board state below. Its behaviour lies in the handlers: the
// form's own in zephan_form.cpp, the board link's in board_link.cpp. bindHandlers binds them
// all, in one place.
class TfrmMain : public QWidget, public Ui::TfrmMain {
    Q_OBJECT

public:
    // Loads the design (the controls, then the controller HidCtl on `backend` and `mainThread`),
    // binds the handlers, then runs FormCreate. `mainThread` must outlive the form; the
    // controller shares `backend` with its threads.
    TfrmMain(std::shared_ptr<hid::HidBackend> backend, hid::MainThread& mainThread,
             QWidget* parent = nullptr);
    // Runs FormDestroy while every control and the controller still exist.
    ~TfrmMain() override;

    // The HID device controller, the design's last object.
    std::unique_ptr<hid::TJvHidDeviceController> HidCtl;
    // The claimed board, or none.
    hid::TJvHidDevice* BoardDevice = nullptr;
    // The output report: the report ID 0x00, then the LED byte.
    board::OutputReport LedReport{};
    // The LED boxes in bit order, LED0 first; filled by FormCreate.
    std::array<QCheckBox*, board::kLedCount> LedBoxes{};

    // The handlers, under the names of the window's surface (docs/ARCHITECTURE.md, "Names").
    void LEDClick(QObject* Sender);
    void FormCreate();
    void HidCtlDeviceChange();
    bool HidCtlEnumerate(hid::TJvHidDevice* HidDev, int Idx);
    void UpdateControls();
    void FormActivate();
    void HidCtlDeviceData(hid::TJvHidDevice* HidDev, std::uint8_t ReportID,
                          const std::uint8_t* Data, std::uint16_t Size);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void FormDestroy();
    void Button5Click();

private:
    // Binds the handlers of the design's events: the form's, the buttons' and the controller's.
    void bindHandlers();
    // Attaches LEDClick to an LED box, or detaches it. The design gives the boxes no handler;
    // the no-board presentation attaches it (UpdateControls).
    void setLedBoxHandler(QCheckBox* box, bool attached);
    // Once per plug of a held board that the user may not open for reading and writing, queues
    // the box that says so and how to mend it; the main loop opens it after the handler.
    void warnOfDeniedAccess();

    // The plug (instance) of the board the user was last told about, and the box still telling.
    std::string deniedAccessTold_;
    QPointer<QMessageBox> accessBox_;
};
