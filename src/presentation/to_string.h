// Decimal text of the numbers the HUD and the game-over screen show.
#pragma once

#include <charconv>
#include <concepts>
#include <string>

// Plain decimal: a leading '-' for negatives, no padding, no separators, whatever the locale.
template <std::integral T>
requires(!std::same_as<T, bool>) std::string ToString(T value) {
    char digits[24];  // a 64-bit value with its sign needs 20
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}
