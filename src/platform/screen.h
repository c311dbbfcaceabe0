// The game's window: an 800 x 600 canvas, full screen (scaled and letterboxed) or windowed, plus
// its events and the held-key state that they feed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace screen {

inline constexpr int kCanvasWidth = 800;
inline constexpr int kCanvasHeight = 600;

// Full screen covers the whole monitor at the desktop's resolution, with no mode switch.
bool Open(bool fullscreen, std::string& error);
void Close();
bool IsOpen();

// The canvas size once open, 0 before.
int Width();
int Height();

// Clears the whole back buffer, bars included, and selects the canvas transform.
void BeginFrame();
// The same, but skips the clear when the frame is known to cover the whole window.
void BeginFrame(bool canvasCovered);
// Makes the finished frame visible.
void Present();

void ToggleFullscreen();
bool IsFullscreen();

// Reads every waiting window event: keys, focus, close.
void PumpEvents();
bool CloseRequested();
// Set from a signal handler or a test: ends the game as the close button does.
void RequestClose();
// How many times M was pressed since the last call.
int TakeMuteToggles();
// True once since the last call when the window lost the keyboard focus.
bool TakeFocusLost();

}  // namespace screen

namespace keyboard {

// Held state of every key by Allegro key code (0..126), as of the last ClearKeybuf.
const std::array<std::uint8_t, 127>& Keys();
// Once per tick: keys down now, and keys tapped since the last call, read as held until the next
// call; taps already seen are forgotten. No tap between two ticks is lost.
void ClearKeybuf();
void ReleaseAll();
// Test hook: press or release a key as an event would.
void Set(int code, bool down);

}  // namespace keyboard
