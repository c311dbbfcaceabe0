// The drawing kit: pictures, the two blend modes, tinted sprites, fills and discs, all batched.
#pragma once

#include <cstdint>
#include <string>

#include "core/rgba_color.h"
#include "platform/png_image.h"

struct ALLEGRO_BITMAP;

// A picture on the graphics card. Empty until loaded; Destroy releases it and leaves it empty.
class Bitmap {
public:
    Bitmap() = default;
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool Create(const RgbaImage& image, std::string& error);
    // An 8-bit coverage image becomes white with that coverage as alpha.
    bool CreateFromCoverage(int width, int height, const std::uint8_t* coverage,
                            std::string& error);
    void Destroy();

    bool Empty() const { return bitmap_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    ALLEGRO_BITMAP* Native() const { return bitmap_; }
    // Every texel on the picture's outer edge is fully transparent.
    bool ClearBorder() const { return clearBorder_; }
    // Sampling with nearest filtering instead of linear; for the kit's batches.
    void UseNearestFilter(bool nearest) const;

private:
    ALLEGRO_BITMAP* bitmap_ = nullptr;
    bool clearBorder_ = false;
    mutable bool nearest_ = false;
    int width_ = 0;
    int height_ = 0;
};

// kCopy writes the source as it is: for opaque pictures that cover what lies below.
enum class BlendMode { kAlpha, kAdditive, kCopy };

// The per-draw tint: source rgb = (1 - t.a) * texel + t.a * t.rgb, with t.a clamped to 0..1.
struct TintMode {
    RgbaColor tint;
};

namespace kit {

// Builds the drawing programs for the current display; false (with a reason) if it cannot. The
// programs are OpenGL's assembly ones where the driver has them, GLSL otherwise, with the same
// pixels; the log names the choice.
bool Init(std::string& error);
void Shutdown();
// Forgets what the kit learnt about the driver (a program that would not build), as at start.
void ResetFlags();

enum class DrawingPath { kNone, kArbPrograms, kGlsl };
DrawingPath CurrentDrawingPath();

void SetBlendMode(BlendMode mode);
BlendMode CurrentBlendMode();

void FillRect(float x, float y, float w, float h, RgbaColor color);
void DrawBitmap(const Bitmap& bitmap, float x, float y, float opacity);
// Stretched to w x h and turned by angle (radians, clockwise on screen) about the pivot, given in
// the bitmap's own pixels, which lands on (x, y).
void DrawBitmapTransformed(const Bitmap& bitmap, float x, float y, float w, float h, float px,
                           float py, float angle, float opacity);
void DrawBitmapTransformed(const Bitmap& bitmap, float x, float y, float w, float h, float px,
                           float py, float angle, float opacity, const TintMode& tint);
// A triangle fan with rim segments about four pixels long; nothing for a radius below 1.
void FillCircle(float cx, float cy, float r, RgbaColor color);
// An opaque picture, upright and unscaled, replacing what lies below without blending.
void DrawBitmapOpaque(const Bitmap& bitmap, float x, float y);
// Part of a picture, upright and unscaled, always alpha-blended whatever mode is selected.
void DrawRegionAlpha(const Bitmap& bitmap, int sx, int sy, int sw, int sh, float x, float y,
                     RgbaColor color);

// How the current target shows the canvas: canvas point p lands on target pixel scale × p +
// (dx, dy). False when the transform is anything but an upright, uniform scale and a move.
bool CanvasPlacement(float& scale, float& dx, float& dy);

// While one lives, the kit's draws are in the target's own pixels, whatever the canvas transform:
// for glyph images rasterised at the target's scale, which must land on whole target pixels.
class TargetPixels {
public:
    TargetPixels();
    ~TargetPixels();
    TargetPixels(const TargetPixels&) = delete;
    TargetPixels& operator=(const TargetPixels&) = delete;

private:
    float saved_[4][4];  // the canvas transform, put back on the way out
};

// Number of rim points before the closing one that FillCircle uses for a radius.
int CircleRimPoints(float r);

// Sends everything queued to the graphics card; done by present and before read-back.
void Flush();

// Makes every textured draw take the general path, clamping its samples in the program and
// filtering them linearly, as if no draw could skip either; for checking that the skipping
// changes no pixel.
void ForceGeneralPath(bool force);

}  // namespace kit
