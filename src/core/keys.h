// The key state the game reads each tick and the codes of every key it uses.
#pragma once

#include <array>
#include <cstdint>

// The key codes are the platform's own, which equal the scancodes the game was designed around;
// codes from kKeyCount up are never read.
inline constexpr int kKeyCount = 127;

// Held state of every key by code; non-zero while held.
using KeyState = std::array<std::uint8_t, kKeyCount>;

namespace scancode {
inline constexpr int kM = 13;
inline constexpr int kP = 16;
inline constexpr int kF11 = 57;
inline constexpr int kEscape = 59;
inline constexpr int kEnter = 67;
inline constexpr int kLeft = 82;
inline constexpr int kRight = 83;
}  // namespace scancode
