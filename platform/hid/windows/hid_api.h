#pragma once

#include <windows.h>
// clang-format off: the HID headers need windows.h first
#include <hidsdi.h>
#include <setupapi.h>
// clang-format on

#include <memory>

namespace hid::windows {

// What the HidP_ functions return on success (HIDP_STATUS_SUCCESS).
inline constexpr NTSTATUS kHidpStatusSuccess = 0x00110000;

// The entry points of HID.dll and SetupAPI, loaded when the backend is made. Where a library
// or one of its functions is missing the system has no usable HID services.
class HidApi {
public:
    // nullptr when the HID services are not there.
    static std::shared_ptr<const HidApi> load();
    // The overlapped I/O below alone, without HID.dll or SetupAPI: for tests, which replace
    // its functions with a device that never completes.
    static std::shared_ptr<HidApi> withoutLibraries();
    HidApi(const HidApi&) = delete;
    HidApi& operator=(const HidApi&) = delete;
    ~HidApi();

    decltype(&::HidD_GetHidGuid) GetHidGuid = nullptr;
    decltype(&::HidD_GetAttributes) GetAttributes = nullptr;
    decltype(&::HidD_GetPreparsedData) GetPreparsedData = nullptr;
    decltype(&::HidD_FreePreparsedData) FreePreparsedData = nullptr;
    decltype(&::HidP_GetCaps) GetCaps = nullptr;
    decltype(&::HidP_GetButtonCaps) GetButtonCaps = nullptr;
    decltype(&::HidP_GetValueCaps) GetValueCaps = nullptr;
    decltype(&::HidP_GetLinkCollectionNodes) GetLinkCollectionNodes = nullptr;
    decltype(&::HidP_SetUsages) SetUsages = nullptr;
    decltype(&::HidP_SetUsageValue) SetUsageValue = nullptr;
    decltype(&::HidP_SetUsageValueArray) SetUsageValueArray = nullptr;
    decltype(&::HidD_GetManufacturerString) GetManufacturerString = nullptr;
    decltype(&::HidD_GetProductString) GetProductString = nullptr;
    decltype(&::HidD_GetSerialNumberString) GetSerialNumberString = nullptr;
    decltype(&::HidD_GetIndexedString) GetIndexedString = nullptr;

    decltype(&::SetupDiGetClassDevsW) GetClassDevs = nullptr;
    decltype(&::SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
    decltype(&::SetupDiGetDeviceInterfaceDetailW) GetDeviceInterfaceDetail = nullptr;
    decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;

    // Kernel32's overlapped I/O on device handles, here so that tests can stand in for a
    // device that never completes a call.
    decltype(&::WriteFile) WriteFile = &::WriteFile;
    decltype(&::DeviceIoControl) DeviceIoControl = &::DeviceIoControl;
    decltype(&::WaitForSingleObject) WaitForSingleObject = &::WaitForSingleObject;
    decltype(&::CancelIoEx) CancelIoEx = &::CancelIoEx;
    decltype(&::GetOverlappedResult) GetOverlappedResult = &::GetOverlappedResult;

    GUID hidGuid{};

private:
    HidApi() = default;

    HMODULE hid_ = nullptr;
    HMODULE setupApi_ = nullptr;
};

}  // namespace hid::windows
