/*
 * Edge-detects presses: a key counts only while its latch is 0, and setting the latch to 1 keeps a
 * held key from counting again until the latch is cleared.
 */
#include "flow/key_latch.h"

bool MessageScreenTick(const KeyState& key, KeyState& latch, int closeKey) {
    const auto k = static_cast<std::size_t>(closeKey);
    if (key[k] != 0 && latch[k] == 0) {
        latch[k] = 1;
        return true;
    }
    latch = key;
    return false;
}

bool ControlKeyPressed(const KeyState& key, KeyState& latch, int code) {
    const auto k = static_cast<std::size_t>(code);
    if (key[k] != 0 && latch[k] == 0) {
        latch[k] = 1;
        return true;
    }
    if (key[k] == 0) {
        latch[k] = 0;
    }
    return false;
}
