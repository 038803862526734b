#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/hid_types.h"

namespace hid::sim {

// The language list a USB device answers to string index 0 with most often: English (US).
inline constexpr char16_t kEnglishUs = 0x0409;

// What a simulated device is and how it misbehaves. Strings are raw UTF-16 code units, so a
// test can give any content (no NUL, lone surrogates, a copy of the language list). The board's
// own profile comes from board/.
struct DeviceProfile {
    DeviceAttributes attributes;
    DeviceCaps caps{2, 2, 0};  // one data byte each way
    std::string path;          // made up from the plug number when empty

    std::optional<std::u16string> manufacturer;
    std::optional<std::u16string> product;
    std::optional<std::u16string> serialNumber;
    std::optional<std::u16string> languageIds = std::u16string(1, kEnglishUs);
    std::map<std::uint8_t, std::u16string> indexedStrings;  // descriptor index -> text
    std::vector<std::uint8_t> reportDescriptor;             // empty: the system gives none
    bool reportDescriptorRebuilt = false;  // rebuilt from a parsed form, as Windows gives it
    // The answer to a request for the current input report, report-ID byte first; nullopt:
    // the device does not answer such requests.
    std::optional<std::vector<std::uint8_t>> currentInputReport;
    // Its feature reports by ID, report-ID byte first: a get answers the one held, a set of an
    // ID held replaces it; a request for any other ID is refused.
    std::map<std::uint8_t, std::vector<std::uint8_t>> featureReports;
    std::optional<SystemNames> systemNames;  // empty: the system gives none
    int interfaceNumber = -1;                // as DeviceDetails tells it
    std::size_t queuedReportCapacity = 32;   // as HidChannel::queuedReportCapacity tells it

    bool opensReadWrite = true;
    OpenRefusal readWriteRefusal = OpenRefusal::Other;  // why, where opensReadWrite is false
    bool opensWriteOnly = true;
    bool opensQueryOnly = true;
    bool attributesReadable = true;
};

}  // namespace hid::sim
