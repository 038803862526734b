// Finding, claiming and releasing the board.
#include "app/zephan_form.h"
#include "board/board_identity.h"

bool TfrmMain::HidCtlEnumerate(hid::TJvHidDevice* HidDev, int Idx) {
    if (HidDev->VendorID() == kBoardVendorId && HidDev->ProductID() == kBoardProductId) {
        HidCtl->ClaimDeviceAt(Idx, BoardDevice);
        if (BoardDevice != nullptr) {
            // All LEDs off: the boxes start unticked with every claim.
            LedReport[0] = 0;
            LedReport[1] = 0;
            std::uint32_t written = 0;
            BoardDevice->WriteReport(LedReport.data(), 2, written);
        }
    }
    return BoardDevice == nullptr;
}

void TfrmMain::HidCtlDeviceChange() {
    if (BoardDevice != nullptr && !BoardDevice->Attached()) {
        HidCtl->ReleaseDevice(BoardDevice);
        BoardDevice = nullptr;
    }
    // Also right after a release, so that another attached board is taken over at once.
    if (BoardDevice == nullptr) {
        HidCtl->EnumerateDevices();
    }
    UpdateControls();
}

void TfrmMain::FormDestroy() {
    // No report at shutdown: the LEDs keep their state.
    if (BoardDevice != nullptr) {
        HidCtl->ReleaseDevice(BoardDevice);
        BoardDevice = nullptr;
    }
}
