#pragma once

#include <cstdint>

// The Dorlit board's USB identity, the only thing a board is recognised by.
inline constexpr std::uint16_t kBoardVendorId = 0x04CC;
inline constexpr std::uint16_t kBoardProductId = 0x1235;
