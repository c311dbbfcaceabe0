// The game's window: an 800 x 600 canvas, full screen (scaled and letterboxed) or windowed, and
// its events. The null back-end stands in for it where there is no display: frames go nowhere.
#pragma once

#include <string>

namespace screen {

inline constexpr int kCanvasWidth = 800;
inline constexpr int kCanvasHeight = 600;

// Full screen covers the whole monitor at the desktop's resolution, with no mode switch.
bool Open(bool fullscreen, std::string& error);
// The null back-end: an 800 x 600 canvas with no window, no events and no drawing.
void OpenNull();
void Close();
bool IsOpen();
// False for the null back-end: nothing can be uploaded or drawn.
bool CanDraw();

// The canvas size once open, 0 before.
int Width();
int Height();

// Clears the whole back buffer, bars included, and selects the canvas transform. False when there
// is nothing to draw on (the null back-end): the frame is then skipped.
bool BeginFrame();
// The same, but skips the clear when the frame is known to cover the whole window.
bool BeginFrame(bool canvasCovered);
// Makes the finished frame visible.
void Present();

void ToggleFullscreen();
bool IsFullscreen();

// Reads every waiting window event: keys and pad (into the keyboard), focus, close.
void PumpEvents();
bool CloseRequested();
// Set from a signal handler or a test: ends the game as the close button does.
void RequestClose();
// True once since the last call when the window lost the keyboard focus.
bool TakeFocusLost();
// Test hook: the window loses the focus, as its event would report it.
void LoseFocus();
// The window has the focus again, as its event would report it.
void GainFocus();

// True once since the last call when the window's picture has to be drawn anew although nothing
// in the game changed: the window was exposed, resized, switched between full screen and window,
// or got the focus back. A screen that stands still draws only then: a double-buffered window's
// back buffer is undefined after a present, so it is redrawn whole and presented, or left alone.
bool TakeRedrawNeeded();
// Test hook: the window's contents were lost, as an expose event would report it.
void LosePicture();

// Shuts the platform library down; last of all, after the screen and the sound are closed.
void ShutdownSystem();

}  // namespace screen
