// The picture loader: opacity, separate alpha pictures, and refusal of broken or hostile files.
#include "platform/png_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Encode(int width, int height, png_uint_32 format,
                                 const std::vector<std::uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    // A first call with no buffer only reports in size how many bytes the PNG needs; the second
    // call writes into a buffer of that size. A row stride of 0 means tightly packed rows. EXPECT
    // rather than ASSERT is used because gtest's ASSERT macros cannot return from a function that
    // returns a value.
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr),
              0);
    // Trims the buffer to the byte count the writing call leaves in size.
    bytes.resize(size);
    return bytes;
}

// PNG's chunk checksum (CRC-32, reflected, polynomial 0xedb88320).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Bit-at-a-time CRC: the register starts all ones and is complemented at the end, as PNG's
    // checksum requires.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only on a set bit, with no branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes a big-endian 32-bit value, as PNG stores lengths and sizes.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The most significant byte goes first: for example 9000 = 0x00002328 is stored as 00 00
        // 23 28.
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// Each test gets its own directory, named by process id and test name, so concurrent runs and
// separate tests never share files.
class PngFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("beadsnake-png-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that had the same process id and test name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the returned path is read.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir_ / name;
    }

    fs::path dir_;
};

TEST_F(PngFiles, ColourWithoutAlphaBecomesOpaqueAndRgbaKeepsItsAlpha) {
    const std::vector<std::uint8_t> rgb{10, 20, 30, 40, 50, 60};
    const std::vector<std::uint8_t> rgba{10, 20, 30, 0, 40, 50, 60, 128};
    RgbaImage image;
    std::string error;
    // Three bytes a pixel go in; the loader must add an alpha of 255 to each.
    ASSERT_TRUE(ReadPng(Write("rgb.png", Encode(2, 1, PNG_FORMAT_RGB, rgb)), image, error))
        << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    // The same RgbaImage is read into twice, so equality with rgba also shows that a read replaces
    // the pixels rather than appending.
    ASSERT_TRUE(ReadPng(Write("rgba.png", Encode(2, 1, PNG_FORMAT_RGBA, rgba)), image, error))
        << error;
    EXPECT_EQ(image.pixels, rgba);
}

TEST_F(PngFiles, AlphaComesFromTheGreyValueOfTheSecondPicture) {
    // The colour picture's own alpha (7, 9) must be thrown away.
    const fs::path color =
        Write("c.png", Encode(2, 1, PNG_FORMAT_RGBA, {10, 20, 30, 7, 40, 50, 60, 9}));
    const fs::path alpha = Write("a.png", Encode(2, 1, PNG_FORMAT_GRAY, {0, 200}));
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPngWithAlpha(color, alpha, image, error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 200}));
}

TEST_F(PngFiles, AnAlphaPictureOfAnotherSizeIsRefusedWithBothSizes) {
    const fs::path color =
        Write("c.png", Encode(2, 1, PNG_FORMAT_RGB, std::vector<std::uint8_t>(6)));
    const fs::path alpha = Write("a.png", Encode(1, 2, PNG_FORMAT_GRAY, {1, 2}));
    RgbaImage image;
    std::string error;
    EXPECT_FALSE(ReadPngWithAlpha(color, alpha, image, error));
    // The refusal must name the alpha file and give both sizes as width x height: the alpha is 1 x
    // 2 and the colour is 2 x 1.
    EXPECT_NE(error.find("a.png"), std::string::npos) << error;
    EXPECT_NE(error.find("1 x 2"), std::string::npos) << error;
    EXPECT_NE(error.find("2 x 1"), std::string::npos) << error;
}

TEST_F(PngFiles, BrokenFilesFailWithAReason) {
    const std::vector<std::uint8_t> good =
        Encode(4, 4, PNG_FORMAT_RGB, std::vector<std::uint8_t>(48, 90));
    std::vector<std::uint8_t> corrupt = good;
    // A PNG's 8-byte signature plus its 25-byte IHDR chunk end at byte 33, so the header stays
    // valid and only what follows is scrambled.
    for (std::size_t i = 33; i < corrupt.size(); ++i) {
        corrupt[i] = static_cast<std::uint8_t>(i * 97 + 13);
    }
    // Sides as the header claims them, with the header's checksum made to match.
    auto claiming = [&good](std::uint32_t side) {
        std::vector<std::uint8_t> bytes = good;
        // IHDR's width starts at byte 16, after the signature, the chunk length and the type; the
        // height follows at 20.
        PutU32(bytes, 16, side);
        PutU32(bytes, 20, side);
        // The checksum covers the chunk type and the 13 data bytes, 17 bytes from offset 12, and
        // is stored right after them at 29.
        PutU32(bytes, 29, Crc32(&bytes[12], 17));
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"truncated", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}},
        {"signature only", {good.begin(), good.begin() + 8}},
        {"garbage", std::vector<std::uint8_t>(200, 0x5a)},
        {"corrupt", corrupt},
        {"2^31 - 1 a side", claiming(0x7fffffff)},
    };
    // Every case must fail, leave a non-empty reason and leave no pixels behind.
    for (const Case& c : cases) {
        RgbaImage image;
        std::string error;
        EXPECT_FALSE(ReadPng(Write("broken.png", c.bytes), image, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
    RgbaImage image;
    std::string error;
    // Within libpng's own limits, so only the loader can refuse it before allocating 324 MB.
    EXPECT_FALSE(ReadPng(Write("big.png", claiming(9000)), image, error));
    EXPECT_NE(error.find("9000 x 9000"), std::string::npos) << error;
    EXPECT_FALSE(ReadPng(dir_ / "missing.png", image, error));
    EXPECT_FALSE(error.empty());
    // The colour file is the missing one here, and the reason must name it.
    EXPECT_FALSE(ReadPngWithAlpha(dir_ / "missing.png", Write("a.png", good), image, error));
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
}

// Sides up to the bound decode; one pixel beyond is refused, whichever side it is on.
TEST_F(PngFiles, SidesBeyondTheBoundAreRefused) {
    struct Case {
        int width;
        int height;
        bool ok;
    };
    // Exactly kMaxPictureSide on either side is accepted; one more on either side is refused.
    const Case cases[] = {
        {kMaxPictureSide, 1, true},
        {1, kMaxPictureSide, true},
        {kMaxPictureSide + 1, 1, false},
        {1, kMaxPictureSide + 1, false},
    };
    for (const Case& c : cases) {
        // The cast happens before the multiplication, so width × height is computed in size_t.
        const std::vector<std::uint8_t> gray(static_cast<std::size_t>(c.width) * c.height, 7);
        RgbaImage image;
        std::string error;
        const bool ok = ReadPng(Write("side.png", Encode(c.width, c.height, PNG_FORMAT_GRAY, gray)),
                                image, error);
        EXPECT_EQ(ok, c.ok) << c.width << " x " << c.height << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find("out of range"), std::string::npos) << error;
        }
    }
}

// Each picture alone is fine, but together they may not decode to more than the budget.
TEST_F(PngFiles, PicturesReadWithOneBudgetStopWhenItRunsOut) {
    const fs::path file =
        Write("16.png", Encode(16, 16, PNG_FORMAT_GRAY, std::vector<std::uint8_t>(256, 1)));
    // 3072 bytes is exactly three 16 × 16 RGBA pictures. The plain read takes one, and the read
    // with alpha takes two, since both its files count. That leaves zero.
    PictureBudget budget{3 * 16 * 16 * 4};
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(ReadPng(file, image, error, &budget)) << error;
    EXPECT_TRUE(ReadPngWithAlpha(file, file, image, error, &budget)) << "colour and alpha";
    EXPECT_EQ(budget.bytesLeft, 0u);
    // Emptied first, so the check below shows that the failed read left no pixels, not pixels from
    // earlier.
    image = {};
    EXPECT_FALSE(ReadPng(file, image, error, &budget));
    EXPECT_NE(error.find("together"), std::string::npos) << error;
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_TRUE(ReadPng(file, image, error)) << "without a budget only the sides count";
}

// A pipe would block a plain open for ever; each kind of wrong file says what it is.
TEST_F(PngFiles, AnythingButARegularFileIsRefusedWithoutBlocking) {
    // A reader opening a named pipe waits until a writer appears. The test can only finish if the
    // loader refuses the pipe before opening it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0644), 0);
    fs::create_directory(dir_ / "folder.png");
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.png", "not a regular file"},
        {"folder.png", "folder"},
        {"missing.png", "does not exist"},
    };
    for (const auto& [name, reason] : cases) {
        RgbaImage image;
        std::string error;
        EXPECT_FALSE(ReadPng(dir_ / name, image, error)) << name;
        EXPECT_NE(error.find(reason), std::string::npos) << name << ": " << error;
    }
}

}  // namespace
