#include "platform/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/regular_file.h"

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// A rasterised glyph before it has a place in the atlas.
struct Image {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> coverage;  // w × h, rows top to bottom
};

struct Place {
    int x = 0;
    int y = 0;
};

// Rounds a 26.6 value up to whole pixels; the rules only ever round up.
std::int64_t CeilPixels(std::int64_t value) {
    return value >= 0 ? (value + 63) / 64 : -((-value) / 64);
}

// Copies a rendered bitmap into 0..255 coverage. Outline glyphs come out as 8-bit gray; the
// mono case only arises from a font's embedded bitmaps. Anything else (colour) is unsupported.
bool ReadBitmap(const FT_Bitmap& bitmap, Image& image) {
    image.w = static_cast<int>(bitmap.width);
    image.h = static_cast<int>(bitmap.rows);
    image.coverage.assign(static_cast<std::size_t>(image.w) * image.h, 0);
    if (image.w == 0 || image.h == 0) {
        image.w = image.h = 0;
        return true;
    }
    // A negative pitch means the rows are stored bottom-up from buffer.
    const std::ptrdiff_t pitch = bitmap.pitch;
    const unsigned char* top =
        pitch >= 0 ? bitmap.buffer
                   : bitmap.buffer + (image.h - 1) * static_cast<std::ptrdiff_t>(-pitch);
    for (int row = 0; row < image.h; ++row) {
        const unsigned char* src = top + row * pitch;
        std::uint8_t* dst = image.coverage.data() + static_cast<std::size_t>(row) * image.w;
        for (int col = 0; col < image.w; ++col) {
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_GRAY: {
                    const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 1;
                    dst[col] = static_cast<std::uint8_t>(std::min(255, src[col] * 255 / levels));
                    break;
                }
                case FT_PIXEL_MODE_MONO:
                    dst[col] = (src[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

// Shelf packing in code order, one empty pixel before, between and after images. Returns the
// height needed at this width, or -1 when an image is wider than the atlas.
int Pack(const std::vector<Image>& images, int width, std::vector<Place>& places) {
    places.assign(images.size(), Place{});
    int x = 1;
    int y = 1;
    int shelf = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Image& image = images[i];
        if (image.w == 0) {
            continue;
        }
        if (image.w + 2 > width) {
            return -1;
        }
        if (x + image.w + 1 > width) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        places[i] = {x, y};
        x += image.w + 1;
        shelf = std::max(shelf, image.h);
    }
    return y + shelf + 1;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

bool FontFace::Load(const std::string& path, int pixelSize, std::string& error, FontLimits limits,
                    double scale) {
    *this = FontFace{};
    std::string bytes;
    const FileProblem problem = ReadRegularFile(path, kMaxFileBytes, bytes);
    if (!problem.ok()) {
        error = problem.Describe();
        return false;
    }
    return LoadFromMemory(bytes, pixelSize, error, limits, scale);
}

bool FontFace::LoadFromMemory(std::string_view bytes, int pixelSize, std::string& error,
                              FontLimits limits, double scale) {
    *this = FontFace{};
    error = "is not a readable TrueType font";
    // The em square in 1/64 pixel; at scale 1 exactly pixelSize, set as whole pixels below.
    const double size64 = static_cast<double>(pixelSize) * scale * 64.0;
    if (pixelSize <= 0 || !(size64 >= 64.0) || size64 > limits.maxGlyphSide * 64.0) {
        char size[32];
        std::snprintf(size, sizeof size, "%g", size64 / 64.0);
        error = "cannot be drawn at " + std::string(size) + " pixels";
        return false;
    }

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        error = "cannot be read: the font library did not start";
        return false;
    }
    const LibraryPtr library(rawLibrary);
    FT_Face rawFace = nullptr;
    // FreeType reads the bytes in place for as long as the face lives, which ends in this call.
    if (FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &rawFace) != 0) {
        return false;
    }
    const FacePtr face(rawFace);
    if (!FT_IS_SCALABLE(face.get())) {
        return false;
    }
    // At 72 dots an inch a point is a pixel, so a char size is the em square in 1/64 pixel.
    const FT_Error sized =
        scale == 1.0
            ? FT_Set_Pixel_Sizes(face.get(), static_cast<FT_UInt>(pixelSize),
                                 static_cast<FT_UInt>(pixelSize))
            : FT_Set_Char_Size(face.get(), 0, static_cast<FT_F26Dot6>(std::lround(size64)), 72, 72);
    if (sized != 0) {
        return false;
    }
    auto tooLarge = [&](int code, long w, long h) {
        error = "has a glyph too large to draw (code " + std::to_string(code) + ": " +
                std::to_string(w) + " x " + std::to_string(h) + " pixels)";
        return false;
    };

    // The design ascent scaled without FreeType's own grid-fitting, so that rounding up happens
    // exactly once, here.
    const FT_Pos ascent26 = FT_MulFix(face->ascender, face->size->metrics.y_scale);
    const std::int64_t ascentPixels = CeilPixels(ascent26);

    std::array<Glyph, kLastCode - kFirstCode + 1> loadedGlyphs{};
    std::vector<Image> images(loadedGlyphs.size());
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const std::size_t i = static_cast<std::size_t>(code - kFirstCode);
        if (FT_Load_Char(face.get(), static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) != 0) {
            return false;
        }
        // The outline's box is known before rendering: a hostile glyph is refused before its
        // bitmap is allocated. The bitmap is checked too, as embedded bitmaps have no outline.
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        const long boxW = CeilPixels(metrics.width) + 2;
        const long boxH = CeilPixels(metrics.height) + 2;
        if (metrics.width < 0 || metrics.height < 0 || boxW > limits.maxGlyphSide ||
            boxH > limits.maxGlyphSide) {
            return tooLarge(code, boxW, boxH);
        }
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        if (bitmap.width > static_cast<unsigned>(limits.maxGlyphSide) ||
            bitmap.rows > static_cast<unsigned>(limits.maxGlyphSide)) {
            return tooLarge(code, static_cast<long>(bitmap.width), static_cast<long>(bitmap.rows));
        }
        if (!ReadBitmap(bitmap, images[i])) {
            return false;
        }
        loadedGlyphs[i].left = face->glyph->bitmap_left;
        loadedGlyphs[i].top = face->glyph->bitmap_top;
        loadedGlyphs[i].advance = static_cast<std::int32_t>(face->glyph->advance.x);
    }

    // The narrowest power-of-two width that keeps the atlas no taller than wide.
    std::vector<Place> places;
    int width = 64;
    int height = Pack(images, width, places);
    while (height < 0 || height > width) {
        if (width >= limits.maxAtlasSide) {
            error = "needs a glyph atlas larger than " + std::to_string(limits.maxAtlasSide) +
                    " x " + std::to_string(limits.maxAtlasSide) + " pixels";
            return false;
        }
        width *= 2;
        height = Pack(images, width, places);
    }

    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height, 0);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Image& image = images[i];
        Glyph& glyph = loadedGlyphs[i];
        glyph.w = image.w;
        glyph.h = image.h;
        glyph.srcX = places[i].x;
        glyph.srcY = places[i].y;
        for (int row = 0; row < image.h; ++row) {
            std::copy_n(
                image.coverage.data() + static_cast<std::size_t>(row) * image.w, image.w,
                coverage.data() + static_cast<std::size_t>(glyph.srcY + row) * width + glyph.srcX);
        }
    }

    error.clear();
    loaded = true;
    ascender = static_cast<int>(ascentPixels);
    glyphs = loadedGlyphs;
    atlasWidth = width;
    atlasHeight = height;
    atlas = std::move(coverage);
    return true;
}

const FontFace::Glyph* FontFace::Find(char c) const {
    const int code = static_cast<unsigned char>(c);
    if (code < kFirstCode || code > kLastCode) {
        return nullptr;
    }
    return &glyphs[static_cast<std::size_t>(code - kFirstCode)];
}

std::int64_t FontFace::LineAdvance(std::string_view line) const {
    std::int64_t sum = 0;
    for (const char c : line) {
        if (const Glyph* glyph = Find(c)) {
            sum += glyph->advance;
        }
    }
    return sum;
}

int FontFace::MeasureWidth(std::string_view text) const {
    if (!loaded) {
        return 0;
    }
    std::int64_t widest = 0;
    ForEachLine(text, [&](std::string_view line) {
        widest = std::max(widest, CeilPixels(LineAdvance(line)));
    });
    return static_cast<int>(widest);
}

int FontFace::MeasureHeight(std::string_view text) const {
    if (!loaded) {
        return 0;
    }
    int lines = 0;
    ForEachLine(text, [&lines](std::string_view) { ++lines; });
    return lines * ascender;
}

// Calls visit(code's glyph, pen in 1/64 pixel, baseline) for each character with a glyph.
template <typename Visit>
void FontFace::ForEachGlyph(std::string_view text, int x, int y, Visit&& visit) const {
    int baseline = y;
    ForEachLine(text, [&](std::string_view line) {
        // The pen runs in 1/64 pixel for the whole line so per-glyph fractions never get lost.
        std::int64_t pen = static_cast<std::int64_t>(x) * 64;
        for (const char c : line) {
            const Glyph* glyph = Find(c);
            if (glyph == nullptr) {
                continue;
            }
            visit(c, *glyph, pen, baseline);
            pen += glyph->advance;
        }
        baseline += ascender;
    });
}

void FontFace::Layout(std::string_view text, int x, int y, std::vector<GlyphQuad>& out) const {
    if (!loaded) {
        return;
    }
    ForEachGlyph(text, x, y, [&](char, const Glyph& glyph, std::int64_t pen, int baseline) {
        if (glyph.w > 0) {
            const double left = static_cast<double>(pen + glyph.left * 64) / 64.0;
            out.push_back({static_cast<float>(left), static_cast<float>(baseline - glyph.top),
                           glyph.srcX, glyph.srcY, glyph.w, glyph.h});
        }
    });
}

void FontFace::LayoutScaled(std::string_view text, int x, int y, const FontFace& images,
                            double scale, double dx, double dy, std::vector<GlyphQuad>& out) const {
    if (!loaded || !images.loaded) {
        return;
    }
    ForEachGlyph(text, x, y, [&](char c, const Glyph&, std::int64_t pen, int baseline) {
        const Glyph& image = *images.Find(c);
        if (image.w > 0) {
            const double originX = std::round(dx + scale * static_cast<double>(pen) / 64.0);
            const double originY = std::round(dy + scale * baseline);
            out.push_back({static_cast<float>(originX + image.left),
                           static_cast<float>(originY - image.top), image.srcX, image.srcY, image.w,
                           image.h});
        }
    });
}
