/*
 * Checks FontFace against an independent FreeType rendering of the same font. Line splitting,
 * width, height, ascender, glyph positions and atlas pixels must all agree with what ReferenceFont
 * computes directly. The FontFaceTest cases share one FontFace and one ReferenceFont, built once
 * in SetUpTestSuite, and compare them case by case through tables. FontFileTest writes broken or
 * odd files into a private temporary folder and checks that a failed load gives a reason and
 * leaves a face that measures and draws nothing. CentredStart and ToString get small table tests
 * of their own.
 */
#include "platform/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/to_string.h"

namespace {

// Load with only a path must use this same size, since its ascender and widths are compared with
// the reference font set to it.
constexpr int kPixelSize = 15;
constexpr std::string_view kGameOverText =
    "Highest score: 0\nYour score: 150\n\nGame Over! Press ESC to quit";

// A second, independent look at the game's font through FreeType, to check FontFace against.
class ReferenceFont {
public:
    // If either FreeType call fails, face stays null, so Ok reports false and SetUpTestSuite stops
    // the suite.
    ReferenceFont() {
        if (FT_Init_FreeType(&library) == 0 &&
            FT_New_Face(library, BEADSNAKE_TEST_FONT, 0, &face) == 0) {
            FT_Set_Pixel_Sizes(face, kPixelSize, kPixelSize);
        }
    }
    // Either handle may still be null when the constructor failed part way, so each release is
    // guarded; the face is released before its library.
    ~ReferenceFont() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    ReferenceFont(const ReferenceFont&) = delete;
    ReferenceFont& operator=(const ReferenceFont&) = delete;

    bool Ok() const { return face != nullptr; }

    // The design ascent scaled to the pixel size in exact integer arithmetic, then rounded up.
    int Ascender() const {
        // Multiplying before dividing keeps the result exact, and adding units_per_EM - 1 rounds
        // up; e.g. ascender 1900, units_per_EM 2048: 28500 + 2047 = 30547, / 2048 = 14.
        const long units = face->ascender * kPixelSize;
        return static_cast<int>((units + face->units_per_EM - 1) / face->units_per_EM);
    }

    // Hinted advance in 1/64 pixel; the slot then holds the rendered glyph.
    long LoadAndRender(char c) const {
        // The cast keeps bytes above 127 as codes 128 to 255 rather than negative values; EXPECT
        // records a failure but lets the caller go on.
        EXPECT_EQ(FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT), 0) << c;
        EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0) << c;
        return face->glyph->advance.x;
    }

    // Adds each character's own advance with no kerning, then rounds the total up to whole pixels:
    // 640 gives 10, 641 gives 11.
    int LineWidth(std::string_view line) const {
        long sum = 0;
        for (const char c : line) {
            sum += LoadAndRender(c);
        }
        return static_cast<int>((sum + 63) / 64);
    }

    long Kerning(char left, char right) const {
        FT_Vector kerning{};
        // The return code is ignored; kerning starts zeroed, so a failed lookup reads as no
        // kerning, and callers only ask whether it is non-zero.
        FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<unsigned char>(left)),
                       FT_Get_Char_Index(face, static_cast<unsigned char>(right)),
                       FT_KERNING_DEFAULT, &kerning);
        return kerning.x;
    }

    // Public so the pixel comparison can read the rendered glyph slot right after LoadAndRender.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// An 8-bit white-on-black canvas; both sides of a pixel comparison composite with this.
struct Canvas {
    int w;
    int h;
    // w and h are declared before px, so they are already set when this initialiser runs;
    // Canvas{1000, 100} gives 100000 black bytes.
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 0);

    // Alpha-blends white with the given coverage; false if any of it would fall off the canvas.
    bool Blend(int left, int top, int width, int height, const std::uint8_t* src, int srcPitch) {
        // The whole rectangle is checked before any pixel is written, so nothing is drawn partly;
        // callers wrap Blend in EXPECT_TRUE, so a glyph off the canvas fails the test rather than
        // being clipped.
        if (left < 0 || top < 0 || left + width > w || top + height > h) {
            return false;
        }
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const int a = src[row * srcPitch + col];
                std::uint8_t& dst = px[static_cast<std::size_t>(top + row) * w + left + col];
                // White over dst with coverage a, rounded: a = 128, dst = 128 gives 128 + (16256 +
                // 127) / 255 = 128 + 64 = 192; a = 0 leaves dst unchanged and a = 255 gives 255,
                // so the result stays in a byte.
                dst = static_cast<std::uint8_t>(a + (dst * (255 - a) + 127) / 255);
            }
        }
        return true;
    }
};

class FontFaceTest : public testing::Test {
protected:
    // Static, so the font is loaded and rasterised once for all FontFaceTest cases; an assertion
    // failure here fails every case in the suite.
    static void SetUpTestSuite() {
        font = new FontFace;
        reference = new ReferenceFont;
        ASSERT_TRUE(font->Load(BEADSNAKE_TEST_FONT));
        ASSERT_TRUE(reference->Ok());
    }
    static void TearDownTestSuite() {
        delete font;
        delete reference;
    }

    static FontFace* font;
    static ReferenceFont* reference;
};

FontFace* FontFaceTest::font = nullptr;
ReferenceFont* FontFaceTest::reference = nullptr;

TEST(CentredStart, HalvesAreTruncatedSeparately) {
    struct Case {
        int extent;
        int size;
        int start;
    };
    // Each half is truncated on its own: 800, 157 gives 400 - 78 = 322, while 643 / 2 would give
    // 321; a size larger than the extent gives a negative start.
    const Case cases[] = {
        {800, 157, 322},  // not trunc(643 / 2) = 321
        {800, 158, 321}, {800, 0, 400}, {600, 56, 272}, {600, 14, 293}, {800, 1000, -100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredStart(c.extent, c.size), c.start) << c.extent << " " << c.size;
    }
}

TEST_F(FontFaceTest, AscenderIsTheDesignAscentRoundedUp) {
    EXPECT_EQ(font->Ascender(), reference->Ascender());
}

// With whole-pixel advances a fractional pen never occurs, so placing glyphs at the pen needs no
// rounding rule and the pixel comparison below can place them exactly.
TEST_F(FontFaceTest, EveryHintedAdvanceOfThePrintableCharactersIsAWholePixel) {
    // Every printable ASCII code, space included.
    for (int code = 32; code <= 126; ++code) {
        EXPECT_EQ(reference->LoadAndRender(static_cast<char>(code)) % 64, 0) << code;
    }
}

// Each case lists the lines its text must split into; width and height follow from those lines
// through the reference font, so one table checks splitting and both measures.
TEST_F(FontFaceTest, TextsSplitAndMeasureByTheirLines) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    // A trailing newline ends the last line without adding an empty one, but a newline right after
    // another one does add one; empty text has no lines, so both measures must be 0.
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"A", {"A"}},
        {"A\n", {"A"}},
        {"A\n\n", {"A", ""}},
        {"A\n\nB", {"A", "", "B"}},
        {"\nB", {"", "B"}},
        {"Press ENTER to start", {"Press ENTER to start"}},
        {"Press P to resume", {"Press P to resume"}},
        {"Press P to resume\n", {"Press P to resume"}},
        {kGameOverText,
         {"Highest score: 0", "Your score: 150", "", "Game Over! Press ESC to quit"}},
        {"Score: -40", {"Score: -40"}},
        {"Snake length: 4", {"Snake length: 4"}},
        {"2 Block Bonus", {"2 Block Bonus"}},
        {"W\nWW\nW", {"W", "WW", "W"}},  // the widest line is not the last one
        {" ", {" "}},                    // spaces take room even though they draw nothing
    };
    // Line spacing is the ascender alone: height is ascender times line count, so "A\n\nB" is
    // three ascenders high.
    const int a = reference->Ascender();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(SplitLines(c.text), c.lines);
        int widest = 0;
        for (const std::string_view line : c.lines) {
            widest = std::max(widest, reference->LineWidth(line));
        }
        EXPECT_EQ(font->MeasureWidth(c.text), widest);
        EXPECT_EQ(font->MeasureHeight(c.text), a * static_cast<int>(c.lines.size()));
    }
}

TEST_F(FontFaceTest, KerningIsNotApplied) {
    for (const std::string_view pair : {"AV", "To"}) {
        // The font does kern these pairs, so a width that honoured kerning would differ.
        ASSERT_NE(reference->Kerning(pair[0], pair[1]), 0) << pair;
        EXPECT_EQ(font->MeasureWidth(pair), reference->LineWidth(pair)) << pair;
    }
}

TEST_F(FontFaceTest, CharactersWithoutAGlyphAreSkipped) {
    // Tab, 0x80 and 0xC3 are dropped; DEL stays, so the plain text keeps it too.
    const std::string_view stray = "A\tB\x80\xC3\x7F";  // tab, high bytes, and DEL, which has one
    std::vector<GlyphQuad> withStray;
    std::vector<GlyphQuad> plain;
    font->Layout(stray, 0, 20, withStray);
    font->Layout("AB\x7F", 0, 20, plain);
    // Equal widths and equal x and srcX for every quad show that a skipped byte takes no advance
    // and moves no later glyph.
    EXPECT_EQ(font->MeasureWidth(stray), font->MeasureWidth("AB\x7F"));
    ASSERT_EQ(withStray.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(withStray[i].x, plain[i].x);
        EXPECT_EQ(withStray[i].srcX, plain[i].srcX);
    }
}

// The laid-out atlas images must be pixel for pixel what FreeType renders for the same text
// with every glyph at pen + left bearing, baseline - top bearing.
TEST_F(FontFaceTest, PrintedTextMatchesFreeTypesOwnRendering) {
    // Holds all 95 printable characters on one line so every glyph image is compared.
    std::string everyPrintable;
    for (int code = 32; code <= 126; ++code) {
        everyPrintable += static_cast<char>(code);
    }
    struct Case {
        std::string_view name;
        std::string text;
        int x;
        int y;
    };
    const Case cases[] = {
        {"game over", std::string(kGameOverText), 21, 30},
        {"every printable", everyPrintable, 7, 20},
        {"hud score", "Score: -40", 322, 20},
        {"blank lines", "\n\nJ/", 5, 16},
    };
    const int a = reference->Ascender();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must fit on this 1000 x 100 canvas, or Blend reports a glyph off it.
        Canvas expected{1000, 100};
        // c.y is used as the first line's baseline here and passed to Layout unchanged, so Layout
        // treats y as that baseline.
        int baseline = c.y;
        for (const std::string_view line : SplitLines(c.text)) {
            long pen = 0;
            for (const char ch : line) {
                const long advance = reference->LoadAndRender(ch);
                const FT_GlyphSlot slot = reference->face->glyph;
                const FT_Bitmap& bitmap = slot->bitmap;
                // A space renders an empty bitmap and is only skipped for drawing; its advance
                // still moves the pen below.
                if (bitmap.width > 0 && bitmap.rows > 0) {
                    // Holds because every hinted advance is a whole pixel, so pen / 64 loses
                    // nothing.
                    ASSERT_EQ(pen % 64, 0);
                    EXPECT_TRUE(
                        expected.Blend(c.x + static_cast<int>(pen / 64) + slot->bitmap_left,
                                       baseline - slot->bitmap_top, static_cast<int>(bitmap.width),
                                       static_cast<int>(bitmap.rows), bitmap.buffer, bitmap.pitch))
                        << ch;
                }
                pen += advance;
            }
            // Empty lines still move the baseline down by one ascender, matching MeasureHeight.
            baseline += a;
        }

        std::vector<GlyphQuad> quads;
        font->Layout(c.text, c.x, c.y, quads);
        Canvas actual{1000, 100};
        const int atlasWidth = font->AtlasWidth();
        for (const GlyphQuad& q : quads) {
            // Quad positions must be whole pixels, so the int casts below drop nothing.
            ASSERT_EQ(q.x, std::floor(q.x));
            ASSERT_EQ(q.y, std::floor(q.y));
            ASSERT_LE(q.srcX + q.w, atlasWidth);
            ASSERT_LE(q.srcY + q.h, font->AtlasHeight());
            // The source starts at row srcY, column srcX of the atlas, and the atlas width is the
            // pitch between rows.
            EXPECT_TRUE(actual.Blend(static_cast<int>(q.x), static_cast<int>(q.y), q.w, q.h,
                                     font->AtlasCoverage().data() + q.srcY * atlasWidth + q.srcX,
                                     atlasWidth));
        }
        int differing = 0;
        for (std::size_t i = 0; i < expected.px.size(); ++i) {
            differing += expected.px[i] != actual.px[i];
        }
        EXPECT_EQ(differing, 0);
        // Guards against both canvases being blank, which would otherwise compare equal.
        EXPECT_GT(std::count_if(actual.px.begin(), actual.px.end(), [](int v) { return v > 0; }),
                  0);
    }
}

TEST_F(FontFaceTest, SpacesAndEmptyLinesProduceNoQuads) {
    std::vector<GlyphQuad> quads;
    // Spaces and empty lines give no quads; the second call appends to the still empty vector, so
    // exactly one quad comes from "A".
    font->Layout("   \n\n \n", 100, 100, quads);
    EXPECT_TRUE(quads.empty());
    font->Layout("\n\nA", 100, 100, quads);
    ASSERT_EQ(quads.size(), 1u);
    std::vector<GlyphQuad> firstLine;
    font->Layout("A", 100, 100, firstLine);
    // Two empty lines put "A" two ascenders below where it sits as the first line.
    EXPECT_EQ(quads[0].y, firstLine[0].y + 2 * font->Ascender());
}

TEST_F(FontFaceTest, LayoutAppendsToWhatTheCallerAlreadyHolds) {
    std::vector<GlyphQuad> quads;
    font->Layout("Hi", 10, 20, quads);
    // Layout appends without clearing, so a second identical call must double the vector and
    // repeat the same quads after the first set.
    const std::vector<GlyphQuad> once = quads;
    font->Layout("Hi", 10, 20, quads);
    ASSERT_EQ(quads.size(), 2 * once.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(quads[i + once.size()].x, once[i].x);
        EXPECT_EQ(quads[i + once.size()].srcY, once[i].srcY);
    }
}

// Linear sampling at a glyph's edge reads one texel beyond it, which must be empty and belong to
// no other glyph.
TEST_F(FontFaceTest, AtlasImagesAreKeptApartByAnEmptyPixel) {
    std::string all;
    // Every code FontFace keeps in its atlas, laid out on one line so each glyph yields at most
    // one quad.
    for (int code = FontFace::kFirstCode; code <= FontFace::kLastCode; ++code) {
        all += static_cast<char>(code);
    }
    std::vector<GlyphQuad> quads;
    font->Layout(all, 0, 0, quads);
    ASSERT_EQ(quads.size(), all.size() - 1);  // all but the space

    const int w = font->AtlasWidth();
    const int h = font->AtlasHeight();
    ASSERT_EQ(font->AtlasCoverage().size(), static_cast<std::size_t>(w) * h);
    // Maps each atlas pixel to the index of the quad that covers it, or -1; finding a value other
    // than -1 means two images overlap.
    std::vector<int> owner(static_cast<std::size_t>(w) * h, -1);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const GlyphQuad& q = quads[i];
        // Each image needs one free pixel on every side, so it cannot start on row or column 0 or
        // end on the last one.
        ASSERT_GE(q.srcX, 1);
        ASSERT_GE(q.srcY, 1);
        ASSERT_LE(q.srcX + q.w + 1, w);
        ASSERT_LE(q.srcY + q.h + 1, h);
        for (int y = q.srcY; y < q.srcY + q.h; ++y) {
            for (int x = q.srcX; x < q.srcX + q.w; ++x) {
                int& cell = owner[static_cast<std::size_t>(y) * w + x];
                ASSERT_EQ(cell, -1) << "glyphs " << cell << " and " << i << " overlap";
                cell = static_cast<int>(i);
            }
        }
    }
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const GlyphQuad& q = quads[i];
        // Walks the rectangle one pixel larger than the image and keeps only its outer ring.
        for (int y = q.srcY - 1; y <= q.srcY + q.h; ++y) {
            for (int x = q.srcX - 1; x <= q.srcX + q.w; ++x) {
                const bool ring =
                    y < q.srcY || y == q.srcY + q.h || x < q.srcX || x == q.srcX + q.w;
                if (!ring) {
                    continue;
                }
                const std::size_t at = static_cast<std::size_t>(y) * w + x;
                EXPECT_EQ(owner[at], -1) << "glyph " << i << " touches glyph " << owner[at];
                // The ring must belong to no image and hold zero coverage, so sampling past an
                // edge reads nothing.
                EXPECT_EQ(font->AtlasCoverage()[at], 0) << "glyph " << i;
            }
        }
    }
}

class FontFileTest : public testing::Test {
protected:
    // Files go inside this test's own folder and are removed with it.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string FontBytes() {
        std::ifstream in(BEADSNAKE_TEST_FONT, std::ios::binary);
        // Reads the whole font file into memory so the cases can cut prefixes of it.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A folder of its own, removed afterwards, so that another user's run never meets it.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::path(testing::TempDir()) / "font_face_XXXXXX").string();
        // mkdtemp replaces XXXXXX in place, so the pattern must be a writable buffer; it creates
        // the folder with permissions for its owner only.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
    }
    // remove_all also takes the pipe and every file written by the test.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

TEST_F(FontFileTest, UnreadableFilesLeaveTheFaceUnloadedAndTextInvisible) {
    std::string garbage(4096, '\0');
    // A fixed seed gives the same garbage bytes on every run; each byte is the top byte of the
    // state.
    std::uint32_t state = 12345;
    for (char& byte : garbage) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const std::string font = FontBytes();
    // Both cut lengths must be shorter than the font, or a cut would be the whole file.
    ASSERT_GT(font.size(), 2000u);

    std::filesystem::remove(dir / "pipe.ttf");
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0644), 0);
    // Each kind of wrong file says what it is, so a player can tell which one to mend; a pipe in
    // the font's place would block a plain open for ever.
    struct Case {
        std::string name;
        std::filesystem::path path;
        std::string reason;
    };
    const std::string broken = "is not a readable TrueType font";
    // Missing files, folders and pipes each get their own reason; every file that opens but does
    // not parse shares one.
    const Case cases[] = {
        {"missing", dir / "no_such_font.ttf", "does not exist"},
        {"a directory", dir, "is a folder"},
        {"a named pipe", dir / "pipe.ttf", "is not a regular file"},
        {"empty", Write("empty.ttf", ""), broken},
        {"garbage", Write("garbage.ttf", garbage), broken},
        {"cut off in its table directory", Write("head.ttf", font.substr(0, 200)), broken},
        {"cut off after its first tables", Write("half.ttf", font.substr(0, 2000)), broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontFace face;
        std::string error;
        EXPECT_FALSE(face.Load(c.path.string(), 15, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A failed face must answer every query with zero and draw no quads.
        EXPECT_FALSE(face.Loaded());
        EXPECT_EQ(face.Ascender(), 0);
        EXPECT_EQ(face.MeasureWidth("Press P to resume"), 0);
        EXPECT_EQ(face.MeasureHeight(kGameOverText), 0);
        std::vector<GlyphQuad> quads;
        face.Layout(kGameOverText, 400, 300, quads);
        EXPECT_TRUE(quads.empty());
    }
}

// A font whose glyphs or atlas would be too large is refused before the memory is taken. The
// real font at a large size stands in for a hostile one, against tightened bounds.
TEST_F(FontFileTest, GlyphsAndAtlasBeyondTheirBoundsAreRefused) {
    struct Case {
        const char* what;
        int pixelSize;
        FontLimits limits;
        const char* reason;  // nullptr: loads
    };
    // An empty FontLimits uses the default bounds; the reasons show that the first field bounds a
    // glyph and the second bounds the atlas.
    const Case cases[] = {
        {"the game's size with the default bounds", 15, {}, nullptr},
        {"the largest size the default bounds allow glyphs for", 230, {}, nullptr},
        {"a size with a glyph wider than the default bound", 256, {}, "glyph too large"},
        {"a size beyond the glyph bound", 257, {}, "cannot be drawn"},
        {"glyphs beyond a tight glyph bound", 30, {32, 2048}, "glyph too large"},
        {"an atlas beyond a tight atlas bound", 60, {256, 256}, "atlas larger than 256 x 256"},
    };
    for (const Case& c : cases) {
        FontFace face;
        std::string error;
        const bool loaded = face.Load(BEADSNAKE_TEST_FONT, c.pixelSize, error, c.limits);
        EXPECT_EQ(loaded, c.reason == nullptr) << c.what << ": " << error;
        if (c.reason != nullptr) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
            // A refused load must leave no atlas memory behind.
            EXPECT_TRUE(face.AtlasCoverage().empty()) << c.what;
        } else {
            EXPECT_LE(face.AtlasWidth(), 2048) << c.what;
            EXPECT_LE(face.AtlasHeight(), 2048) << c.what;
        }
    }
}

TEST_F(FontFileTest, AFailedReloadDropsTheFontLoadedBefore) {
    FontFace face;
    ASSERT_TRUE(face.Load(BEADSNAKE_TEST_FONT));
    ASSERT_GT(face.MeasureWidth("A"), 0);
    // A failed reload clears the face rather than keeping the font that was loaded before it.
    EXPECT_FALSE(face.Load(Write("empty.ttf", "").string()));
    EXPECT_FALSE(face.Loaded());
    EXPECT_EQ(face.MeasureWidth("A"), 0);
    EXPECT_TRUE(face.AtlasCoverage().empty());
}

TEST(ToString, WritesPlainDecimal) {
    EXPECT_EQ(ToString(std::int32_t{0}), "0");
    EXPECT_EQ(ToString(std::int32_t{7}), "7");
    EXPECT_EQ(ToString(std::int32_t{150}), "150");
    EXPECT_EQ(ToString(std::int32_t{-40}), "-40");
    EXPECT_EQ(ToString(std::int32_t{1000000}), "1000000");
    // The minimum's magnitude does not fit in int32, so it must print without overflowing.
    EXPECT_EQ(ToString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(ToString(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(ToString(0u), "0");
    EXPECT_EQ(ToString(4u), "4");
    EXPECT_EQ(ToString(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    // This expected string assumes a 64-bit size_t.
    EXPECT_EQ(ToString(std::numeric_limits<std::size_t>::max()), "18446744073709551615");
}

}  // namespace
