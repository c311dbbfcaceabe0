// Fuzzes the HUD font loader: any bytes as a font file, rasterised at the game's size. The loader
// may refuse an input, but must say why, and what it accepts must be a consistent, bounded atlas.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_face.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every printable character, so that every glyph of the atlas is laid out once.
std::string AllCodes() {
    std::string text;
    for (int code = FontFace::kFirstCode; code <= FontFace::kLastCode; ++code) {
        text += static_cast<char>(code);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FontFace face;
    std::string error;
    const bool loaded = face.LoadFromMemory(bytes, 15, error);
    if (!loaded) {
        Check(!error.empty() && !face.Loaded() && face.AtlasCoverage().empty());
        return 0;
    }
    const FontLimits limits;
    const int w = face.AtlasWidth();
    const int h = face.AtlasHeight();
    Check(w > 0 && h > 0 && w <= limits.maxAtlasSide && h <= limits.maxAtlasSide);
    Check(face.AtlasCoverage().size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    static const std::string text = AllCodes() + "\n" + AllCodes();
    std::vector<GlyphQuad> quads;
    face.Layout(text, 0, 0, quads);
    for (const GlyphQuad& q : quads) {
        Check(q.w > 0 && q.h > 0 && q.w <= limits.maxGlyphSide && q.h <= limits.maxGlyphSide);
        // The empty ring around each image lies inside the atlas too.
        Check(q.srcX >= 1 && q.srcY >= 1 && q.srcX + q.w + 1 <= w && q.srcY + q.h + 1 <= h);
    }
    (void)face.MeasureWidth(text);
    (void)face.MeasureHeight(text);
    return 0;
}
