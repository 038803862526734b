#pragma once

#include <optional>

#include "platform/hid/windows/descriptor_rebuild.h"
#include "platform/hid/windows/hid_api.h"

namespace hid::windows {

// What HID.dll's parser keeps of the device behind `preparsed`: its link collections and
// every button and value capability, each with the bit where it starts, found by letting the
// parser set it in an empty report. nullopt where the parser answers no capabilities. Any
// thread; asks the parser only, never the device, so it does not wait.
std::optional<ParsedDevice> readParsedDevice(const HidApi& api, PHIDP_PREPARSED_DATA preparsed);

}  // namespace hid::windows
