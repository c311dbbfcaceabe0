// The kit's TrueType text: measuring and printing with the glyph images kept in one texture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/rgba_color.h"
#include "platform/draw_kit.h"
#include "platform/font_face.h"

class TextRenderer {
public:
    TextRenderer(int pixelSize, RgbaColor color) : pixelSize_(pixelSize), color_(color) {}

    // Reads the font and uploads its glyph atlas; needs an open screen.
    bool Load(const std::string& path, std::string& error) {
        return ReadFace(path, error) && Upload(error);
    }
    // The two halves of Load. ReadFace touches no display, so it may run on another thread while
    // the screen opens; Upload then needs the screen, on the screen's thread.
    bool ReadFace(const std::string& path, std::string& error);
    bool Upload(std::string& error);
    void Destroy();
    bool Loaded() const { return face_.Loaded() && !atlas_.Empty(); }

    // 0 while no font is loaded.
    int MeasureWidth(std::string_view text) const { return face_.MeasureWidth(text); }
    int MeasureHeight(std::string_view text) const { return face_.MeasureHeight(text); }
    int Ascender() const { return face_.Ascender(); }
    // y is the first line's baseline; draws nothing while no font is loaded. On a target that
    // shows the canvas scaled, the glyphs are drawn from images rasterised at that scale, made
    // when the scale is first met (and again whenever it changes), so that they stay as sharp as
    // at 800 x 600; the layout stays the canvas's.
    void Print(std::string_view text, int x, int y);

private:
    // The glyph images at this scale, made if need be; false when they cannot be (the font file
    // gone, or glyphs too large), and the canvas's own images are then magnified instead.
    bool PrepareScaled(float scale);

    int pixelSize_;
    RgbaColor color_;
    std::string path_;
    FontFace face_;
    Bitmap atlas_;
    // The glyph images for the scale last met, and that scale (0: none yet).
    FontFace scaledFace_;
    Bitmap scaledAtlas_;
    float scaledFor_ = 0.0f;
    bool scaledWarned_ = false;
    std::vector<GlyphQuad> quads_;  // reused every frame
};
