// The key latch rules: a held key acts once, and a message screen waits for a fresh press.
#pragma once

#include "core/keys.h"

// One tick consumed by a message screen. True when closeKey closes the screen: its latch is then
// set, so the same press does not act again in play. Otherwise the latch takes the whole key state.
bool MessageScreenTick(const KeyState& key, KeyState& latch, int closeKey);

// The main loop's test of a control key after a tick batch: true once per press. A key seen up
// clears its latch.
bool ControlKeyPressed(const KeyState& key, KeyState& latch, int code);
