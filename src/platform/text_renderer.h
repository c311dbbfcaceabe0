// The kit's TrueType text: measuring and printing with the glyph images kept in one texture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/draw_kit.h"
#include "platform/font_face.h"
#include "core/rgba_color.h"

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
    // y is the first line's baseline; draws nothing while no font is loaded.
    void Print(std::string_view text, int x, int y);

private:
    int pixelSize_;
    RgbaColor color_;
    FontFace face_;
    Bitmap atlas_;
    std::vector<GlyphQuad> quads_;  // reused every frame
};
