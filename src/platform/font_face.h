// The HUD font on the CPU side: FreeType metrics, a glyph coverage atlas and the game's text
// layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One glyph image to draw: where its top-left corner lands on screen and which atlas pixels it
// shows. x keeps the pen's 1/64-pixel fraction; the bearings added to it are whole pixels.
struct GlyphQuad {
    float x = 0.0f;
    float y = 0.0f;
    int srcX = 0;
    int srcY = 0;
    int w = 0;
    int h = 0;
};

// Calls visit(line) for each line of text, in order, without the '\n'. A line that ends in '\n'
// counts even when empty, so "A\n\nB" has three lines; the rest after the last '\n' counts only
// if it is not empty, so a trailing '\n' adds no line and empty text has none.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            visit(text);
            return;
        }
        visit(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
}

std::vector<std::string_view> SplitLines(std::string_view text);

// Start of a span of `size` centred in `extent`. Both halves are truncated on their own, so an
// odd size lands one pixel further left than trunc((extent - size) / 2) would put it.
constexpr int CentredStart(int extent, int size) {
    return extent / 2 - size / 2;
}

// Bounds that keep a hostile font from asking for gigabytes: no glyph image may be larger than
// maxGlyphSide on a side, nor the atlas larger than maxAtlasSide. The game's 15-pixel font needs a
// 256 x 76 atlas of glyphs under 20 pixels.
struct FontLimits {
    int maxGlyphSide = 256;
    int maxAtlasSide = 2048;
};

class FontFace {
public:
    // Character codes with a glyph in the atlas; anything else in a text is skipped.
    static constexpr int kFirstCode = 32;
    static constexpr int kLastCode = 127;

    // Font files larger than this are not read at all.
    static constexpr std::size_t kMaxFileBytes = std::size_t{32} << 20;

    // Reads a font file and rasterises codes kFirstCode..kLastCode at pixelSize × pixelSize (times
    // scale: see LoadFromMemory) with the font's default hinting and 256 coverage levels. On any
    // failure (missing, empty, corrupt or unsupported file, or a glyph or atlas beyond the bounds)
    // returns false with a short reason in `error` ("does not exist", "is a folder, not a file",
    // "is not a regular file", "is not a readable TrueType font", ...) and leaves the face
    // unloaded, whatever it held before. Only a regular file is opened, so a pipe in its place
    // never blocks. FreeType is not needed after this returns: everything drawing uses is kept
    // here.
    bool Load(const std::string& path, int pixelSize, std::string& error, FontLimits limits = {},
              double scale = 1.0);
    bool Load(const std::string& path, int pixelSize = 15) {
        std::string ignored;
        return Load(path, pixelSize, ignored);
    }
    // The same from the font file's bytes. A scale other than 1 rasterises the glyphs that many
    // times larger (the em square pixelSize × scale pixels, to 1/64 pixel), for drawing them on a
    // screen that shows the canvas scaled: see LayoutScaled.
    bool LoadFromMemory(std::string_view bytes, int pixelSize, std::string& error,
                        FontLimits limits = {}, double scale = 1.0);

    bool Loaded() const { return loaded; }
    // Height of a line and the step between baselines, in whole pixels: the font's ascent
    // rounded up. 0 when not loaded.
    int Ascender() const { return ascender; }

    // Widest line: each line's 26.6 advances are summed and rounded up once, with no kerning.
    int MeasureWidth(std::string_view text) const;
    // Ascender × number of lines.
    int MeasureHeight(std::string_view text) const;

    // Appends one quad per visible glyph. y is the first line's baseline; line i sits at
    // y + i × Ascender(), and every line starts at x. Nothing is appended when not loaded.
    void Layout(std::string_view text, int x, int y, std::vector<GlyphQuad>& out) const;
    // The same layout for a target that shows the canvas scaled by `scale` and moved by (dx, dy),
    // drawn with the glyph images of `images`, a face of the same font rasterised at that scale.
    // The pens and baselines are this face's, so the text keeps its canvas layout; each glyph's
    // origin is scaled, moved and rounded to a whole target pixel, where the larger image lands
    // with its own bearings. Quads are in target pixels. Nothing when either face is not loaded.
    void LayoutScaled(std::string_view text, int x, int y, const FontFace& images, double scale,
                      double dx, double dy, std::vector<GlyphQuad>& out) const;

    // 8-bit coverage, row-major, AtlasWidth() bytes per row. Every glyph image has an empty
    // one-pixel ring around it, so linear filtering never picks up a neighbour.
    int AtlasWidth() const { return atlasWidth; }
    int AtlasHeight() const { return atlasHeight; }
    const std::vector<std::uint8_t>& AtlasCoverage() const { return atlas; }

private:
    struct Glyph {
        int srcX = 0;
        int srcY = 0;
        int w = 0;
        int h = 0;
        int left = 0;              // pixels from the pen to the image's left edge
        int top = 0;               // pixels from the baseline up to the image's top edge
        std::int32_t advance = 0;  // hinted, in 1/64 pixel
    };

    const Glyph* Find(char c) const;
    template <typename Visit>
    void ForEachGlyph(std::string_view text, int x, int y, Visit&& visit) const;
    std::int64_t LineAdvance(std::string_view line) const;

    bool loaded = false;
    int ascender = 0;
    std::array<Glyph, kLastCode - kFirstCode + 1> glyphs{};
    int atlasWidth = 0;
    int atlasHeight = 0;
    std::vector<std::uint8_t> atlas;
};
