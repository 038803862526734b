/*
 * Loads HID.dll and SetupAPI at run time and fills the table of function pointers through which
 * they are called. load() gives a complete table or nullptr, never a partly filled one. The object
 * owns both libraries and frees them when it goes, so whoever calls through the table has to keep
 * the object alive.
 */
#include "platform/hid/windows/hid_api.h"

namespace hid::windows {
namespace {

// GetProcAddress gives a generic function pointer; the cast through void(*)() tells the
// compiler the signature change is meant.
template <typename Function>
bool resolve(HMODULE module, const char* name, Function& out) {
    const FARPROC proc = ::GetProcAddress(module, name);
    out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
    return out != nullptr;
}

}  // namespace

std::shared_ptr<const HidApi> HidApi::load() {
    // The constructor is private, out of reach of std::make_shared.
    std::shared_ptr<HidApi> api(new HidApi);
    api->hid_ = ::LoadLibraryW(L"hid.dll");
    api->setupApi_ = ::LoadLibraryW(L"setupapi.dll");
    if (api->hid_ == nullptr || api->setupApi_ == nullptr) {
        // Dropping `api` frees whichever of the two libraries did load.
        return nullptr;
    }
    // Stops at the first name not found; the pointers after it stay null and the table is thrown
    // away.
    const bool complete =
        resolve(api->hid_, "HidD_GetHidGuid", api->GetHidGuid) &&
        resolve(api->hid_, "HidD_GetAttributes", api->GetAttributes) &&
        resolve(api->hid_, "HidD_GetPreparsedData", api->GetPreparsedData) &&
        resolve(api->hid_, "HidD_FreePreparsedData", api->FreePreparsedData) &&
        resolve(api->hid_, "HidP_GetCaps", api->GetCaps) &&
        resolve(api->hid_, "HidP_GetButtonCaps", api->GetButtonCaps) &&
        resolve(api->hid_, "HidP_GetValueCaps", api->GetValueCaps) &&
        resolve(api->hid_, "HidP_GetLinkCollectionNodes", api->GetLinkCollectionNodes) &&
        resolve(api->hid_, "HidP_SetUsages", api->SetUsages) &&
        resolve(api->hid_, "HidP_SetUsageValue", api->SetUsageValue) &&
        resolve(api->hid_, "HidP_SetUsageValueArray", api->SetUsageValueArray) &&
        resolve(api->hid_, "HidD_GetManufacturerString", api->GetManufacturerString) &&
        resolve(api->hid_, "HidD_GetProductString", api->GetProductString) &&
        resolve(api->hid_, "HidD_GetSerialNumberString", api->GetSerialNumberString) &&
        resolve(api->hid_, "HidD_GetIndexedString", api->GetIndexedString) &&
        resolve(api->setupApi_, "SetupDiGetClassDevsW", api->GetClassDevs) &&
        resolve(api->setupApi_, "SetupDiEnumDeviceInterfaces", api->EnumDeviceInterfaces) &&
        resolve(api->setupApi_, "SetupDiGetDeviceInterfaceDetailW",
                api->GetDeviceInterfaceDetail) &&
        resolve(api->setupApi_, "SetupDiDestroyDeviceInfoList", api->DestroyDeviceInfoList);
    if (!complete) {
        return nullptr;
    }
    // Needs the resolved pointer, so it follows the check. Callers get the object as const, with
    // the GUID already in place.
    api->GetHidGuid(&api->hidGuid);
    return api;
}

// The HID and SetupAPI pointers stay null and `hidGuid` all zero; only the Kernel32 defaults can
// be called. Not const, so that those can be replaced.
std::shared_ptr<HidApi> HidApi::withoutLibraries() {
    return std::shared_ptr<HidApi>(new HidApi);
}

HidApi::~HidApi() {
    if (hid_ != nullptr) {
        ::FreeLibrary(hid_);
    }
    if (setupApi_ != nullptr) {
        ::FreeLibrary(setupApi_);
    }
}

}  // namespace hid::windows
