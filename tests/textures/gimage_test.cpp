// Decoding of PNG and JPEG files written by the tests, and the error codes of
// missing, foreign, cut-off, corrupt and oversized files.
#include <cstring>

#include "libs/platform/gimage.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

// A fixed seed gives the same bytes on each run. The multiplication wraps in unsigned arithmetic,
// and bits 16 to 23 are taken because the low bits of such a generator repeat quickly. Noise
// compresses badly, which keeps the encoded files long enough to cut and damage in the middle.
std::vector<uint8_t> noise(int n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)(seed >> 16);
    }
    return v;
}

// The bitwise CRC-32 that PNG chunks carry, needed so that a handmade header is turned down for
// its size and not for its checksum.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return c ^ 0xffffffffu;
}

// Most significant byte first, the order PNG uses: 13 becomes 00 00 00 0D.
void put32(std::string* s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s->push_back((char)((v >> (8 * i)) & 0xff));
}

// A PNG whose header claims the given size and which has no image data.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    // The chunk type and its data are kept together because the checksum covers both. The length
    // written before them counts the data alone: 4 + 4 + 5 = 13.
    std::string chunk("IHDR");
    put32(&chunk, width);
    put32(&chunk, height);
    // The explicit length keeps the zero bytes, at which a plain C string would end. The five
    // bytes are depth 8, colour type 6 (RGBA), then compression, filter and interlace.
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    put32(&s, 13);
    s += chunk;
    put32(&s, crc32((const uint8_t*)chunk.data(), chunk.size()));
    return s;
}

// After a failed parse pixels is empty. After a failed load it has its full size but its contents
// mean nothing, so check code first.
struct Decoded {
    int code, width, height, components;
    std::vector<uint8_t> pixels;
};

// Runs the two calls in the order a caller needs: the parse gives the dimensions, which size the
// buffer for the load. The cast makes the whole product size_t, so it does not overflow int.
Decoded decode(const std::string& path) {
    Decoded d;
    d.code = gimage_parseImage(path.c_str(), &d.width, &d.height, &d.components);
    if (d.code != GIMAGE_NO_ERROR) return d;
    d.pixels.assign((size_t)d.width * d.height * d.components, 0);
    d.code = gimage_loadImageInto(path.c_str(), d.pixels.data(), d.pixels.size());
    return d;
}

class GImage : public ::testing::Test {
protected:
    Drives drives;
};

TEST_F(GImage, PngLayoutsComeOutAsEightBitSamples) {
    // 2 x 2 images: colour layouts, bit depths, palettes and interlacing.
    const std::vector<uint8_t> grey = {0, 85, 170, 255};
    const std::vector<uint8_t> greyAlpha = {10, 0, 20, 100, 30, 200, 40, 255};
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    // The third pixel keeps its blue of 255 at alpha 0, which shows that decoding does not
    // premultiply.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6};
    struct Case {
        const char* name;
        int components;
        const std::vector<uint8_t>* pixels;
        PngOptions options;
        int wantComponents;
        std::vector<uint8_t> want;
    };
    PngOptions deep, interlaced, palette, twoBit;
    deep.bitDepth = 16;
    interlaced.interlace = true;
    palette.palette = true;
    twoBit.bitDepth = 2;
    // Palettes come back expanded: three components for plain colours, four when the entries carry
    // alpha. 16-bit samples come back as 8-bit ones.
    const Case cases[] = {
        {"grey.png", 1, &grey, PngOptions(), 1, grey},
        {"greyalpha.png", 2, &greyAlpha, PngOptions(), 2, greyAlpha},
        {"rgb.png", 3, &rgb, PngOptions(), 3, rgb},
        {"rgba.png", 4, &rgba, PngOptions(), 4, rgba},
        {"rgba16.png", 4, &rgba, deep, 4, rgba},
        {"rgbinterlaced.png", 3, &rgb, interlaced, 3, rgb},
        {"palette.png", 3, &rgb, palette, 3, rgb},
        {"palettetrns.png", 4, &rgba, palette, 4, rgba},
        {"grey2bit.png", 1, &grey, twoBit, 1, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writePng(drives.res(c.name), 2, 2, c.components, *c.pixels, c.options));
        Decoded d = decode(c.name);
        ASSERT_EQ(d.code, GIMAGE_NO_ERROR);
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.components, c.wantComponents);
        EXPECT_EQ(d.pixels, c.want);
    }
}

// JPEG is lossy, so samples are compared within a tolerance. Indexes 0 and 63 are the first and
// last pixels of the 8 x 8 image.
TEST_F(GImage, JpegGreyAndColour) {
    ASSERT_TRUE(writeJpeg(drives.res("grey.jpg"), 8, 8, 1, solid(8, 8, 1, {77})));
    Decoded g = decode("|R|grey.jpg");
    ASSERT_EQ(g.code, GIMAGE_NO_ERROR);
    EXPECT_EQ(g.components, 1);
    EXPECT_NEAR(g.pixels[0], 77, 1);
    EXPECT_NEAR(g.pixels[63], 77, 1);

    // Top half red, bottom half blue: rows come from the top.
    std::vector<uint8_t> px = solid(16, 16, 3, {250, 0, 0});
    // Starts at byte 384, the first of row 8, and steps a pixel at a time, turning red into blue
    // by changing only the two channels that differ.
    for (int i = 16 * 8 * 3; i < 16 * 16 * 3; i += 3) px[i] = 0, px[i + 2] = 250;
    ASSERT_TRUE(writeJpeg(drives.res("colour.jpeg"), 16, 16, 3, px));
    Decoded c = decode("colour.jpeg");
    ASSERT_EQ(c.code, GIMAGE_NO_ERROR);
    EXPECT_EQ(c.width, 16);
    EXPECT_EQ(c.height, 16);
    EXPECT_EQ(c.components, 3);
    // Row 2 and row 13, column 3: both lie well away from the colour edge at row 8, where
    // compression may blend the halves.
    const uint8_t* top = &c.pixels[(2 * 16 + 3) * 3];
    const uint8_t* bottom = &c.pixels[(13 * 16 + 3) * 3];
    EXPECT_NEAR(top[0], 250, 4);
    EXPECT_NEAR(top[2], 0, 4);
    EXPECT_NEAR(bottom[0], 0, 4);
    EXPECT_NEAR(bottom[2], 250, 4);

    ASSERT_TRUE(writeJpeg(drives.res("progressive.jpg"), 16, 16, 3, px, 100, true));
    Decoded p = decode("progressive.jpg");
    ASSERT_EQ(p.code, GIMAGE_NO_ERROR);
    EXPECT_NEAR(p.pixels[(13 * 16 + 3) * 3 + 2], 250, 4);
    const std::string bytes = readFile(drives.res("progressive.jpg"));
    // Half of a progressive file must be reported as a read error and not returned as a coarse
    // picture.
    ASSERT_TRUE(writeFile(drives.res("progressive-cut.jpg"), bytes.substr(0, bytes.size() / 2)));
    EXPECT_EQ(decode("progressive-cut.jpg").code, GIMAGE_ERROR_WHILE_READING);
}

// Parse and load are checked separately, because a file with an intact header and damaged data
// passes the first and fails the second.
TEST_F(GImage, ErrorCodes) {
    std::vector<uint8_t> px = noise(64 * 64 * 4);
    ASSERT_TRUE(writePng(drives.res("big.png"), 64, 64, 4, px));
    const std::string png = readFile(drives.res("big.png"));
    ASSERT_TRUE(writeJpeg(drives.res("big.jpg"), 64, 64, 3, noise(64 * 64 * 3)));
    const std::string jpg = readFile(drives.res("big.jpg"));

    std::string corrupt = png;
    // XOR with a nonzero value is certain to change the byte.
    corrupt[png.size() / 2] ^= 0x55;  // inside the image data: its checksum fails
    ASSERT_TRUE(writeJpeg(drives.res("cmyk.jpg"), 4, 4, 4, solid(4, 4, 4, {0, 0, 0, 0})));
    ASSERT_TRUE(writeJpeg(drives.res("grey8.jpg"), 8, 8, 1, solid(8, 8, 1, {1})));
    std::string hugeJpeg = readFile(drives.res("grey8.jpg"));
    // Looks for the baseline frame marker FF C0. Two length bytes and one precision byte follow
    // it, so the height is at i + 5 and the width at i + 7; 0xEA60 is 60000. The bound i + 8 keeps
    // these writes inside the string.
    for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i) {
        if ((uint8_t)hugeJpeg[i] == 0xff && (uint8_t)hugeJpeg[i + 1] == 0xc0) {
            hugeJpeg[i + 5] = (char)0xea, hugeJpeg[i + 6] = (char)0x60;  // 60000 high
            hugeJpeg[i + 7] = (char)0xea, hugeJpeg[i + 8] = (char)0x60;  // 60000 wide
            break;
        }
    }

    struct Case {
        const char* name;
        std::string bytes;  // empty with write false: the file does not exist
        bool write;
        int parse, load;
    };
    // The cuts fall at chosen places: 5 bytes end inside the PNG signature, and 20 bytes end after
    // the width but before the height (8 + 4 + 4 + 4). A partial signature is already taken as
    // PNG, so it gives a read error and not an unrecognized format.
    const Case cases[] = {
        {"missing.png", "", false, GIMAGE_CANNOT_OPEN_FILE, GIMAGE_CANNOT_OPEN_FILE},
        {"text.png", "just some text, not an image\n", true, GIMAGE_UNRECOGNIZED_FORMAT,
         GIMAGE_UNRECOGNIZED_FORMAT},
        {"empty.png", "", true, GIMAGE_UNRECOGNIZED_FORMAT, GIMAGE_UNRECOGNIZED_FORMAT},
        {"sig.png", png.substr(0, 5), true, GIMAGE_ERROR_WHILE_READING, GIMAGE_ERROR_WHILE_READING},
        {"header.png", png.substr(0, 20), true, GIMAGE_ERROR_WHILE_READING,
         GIMAGE_ERROR_WHILE_READING},
        {"half.png", png.substr(0, png.size() / 2), true, GIMAGE_NO_ERROR,
         GIMAGE_ERROR_WHILE_READING},
        {"corrupt.png", corrupt, true, GIMAGE_NO_ERROR, GIMAGE_ERROR_WHILE_READING},
        {"huge.png", pngHeaderOnly(100000, 100000), true, GIMAGE_ERROR_WHILE_READING,
         GIMAGE_ERROR_WHILE_READING},
        {"wide.png", pngHeaderOnly(GIMAGE_MAX_SIZE + 1, 1), true, GIMAGE_ERROR_WHILE_READING,
         GIMAGE_ERROR_WHILE_READING},
        {"sig.jpg", jpg.substr(0, 2), true, GIMAGE_ERROR_WHILE_READING, GIMAGE_ERROR_WHILE_READING},
        {"header.jpg", jpg.substr(0, 40), true, GIMAGE_ERROR_WHILE_READING,
         GIMAGE_ERROR_WHILE_READING},
        {"half.jpg", jpg.substr(0, jpg.size() * 6 / 10), true, GIMAGE_NO_ERROR,
         GIMAGE_ERROR_WHILE_READING},
        {"huge.jpg", hugeJpeg, true, GIMAGE_ERROR_WHILE_READING, GIMAGE_ERROR_WHILE_READING},
        {"cmyk.jpg", readFile(drives.res("cmyk.jpg")), true, GIMAGE_UNSUPPORTED_COLOR_SPACE,
         GIMAGE_UNSUPPORTED_COLOR_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) {
            ASSERT_TRUE(writeFile(drives.res(c.name), c.bytes));
        }
        // Starting at -1 makes it visible that a failed parse writes zeros and does not leave the
        // values alone.
        int w = -1, h = -1, comp = -1;
        EXPECT_EQ(gimage_parseImage(c.name, &w, &h, &comp), c.parse);
        if (c.parse != GIMAGE_NO_ERROR) {
            EXPECT_EQ(w, 0);
            EXPECT_EQ(h, 0);
            EXPECT_EQ(comp, 0);
        }
        // Large enough for the 64 x 64 images whose headers parse, so a load failure comes from
        // the file and not from the buffer size.
        std::vector<uint8_t> buffer(64 * 64 * 4, 0);
        EXPECT_EQ(gimage_loadImageInto(c.name, buffer.data(), buffer.size()), c.load);
    }
}

// The image needs 4 * 4 * 4 = 64 bytes, so 63 is one too few. The bytes from index 63 on must keep
// their 0xee after the refusal.
TEST_F(GImage, LoadRefusesABufferTooSmallForTheImage) {
    ASSERT_TRUE(writePng(drives.res("a.png"), 4, 4, 4, noise(64)));
    std::vector<uint8_t> buffer(80, 0xee);
    EXPECT_EQ(gimage_loadImageInto("a.png", buffer.data(), 63), GIMAGE_ERROR_WHILE_READING);
    for (size_t i = 63; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xee);
    EXPECT_EQ(gimage_loadImageInto("a.png", buffer.data(), 64), GIMAGE_NO_ERROR);
    // This form takes no size, so the caller has to provide enough room; a null buffer is reported
    // as an error.
    EXPECT_EQ(gimage_loadImage("a.png", buffer.data()), GIMAGE_NO_ERROR);
    EXPECT_EQ(gimage_loadImage("a.png", nullptr), GIMAGE_ERROR_WHILE_READING);
}

// The blue of 1 at alpha 128 gives 0.502 and must become 1, where truncation would give 0. Alpha
// itself is unchanged, and alpha 0 clears the colour.
TEST(GImagePremultiply, RoundsToNearest) {
    uint8_t px[] = {255, 128, 0, 255, 255, 128, 1, 128, 200, 100, 50, 0, 3, 2, 1, 1};
    gimage_premultiplyAlpha(2, 2, px);
    const uint8_t want[] = {255, 128, 0, 255, 128, 64, 1, 128, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(px, want, sizeof px));
    gimage_premultiplyAlpha(0, 5, px);  // nothing to do, nothing touched
    gimage_premultiplyAlpha(2, 2, nullptr);
}

}  // namespace

namespace {

// Damaged copies of valid files: every decode ends with a code, and a success
// fills exactly the buffer the header promised.
TEST_F(GImage, DamagedFilesNeverOverrunOrCrash) {
    ASSERT_TRUE(writePng(drives.res("src.png"), 12, 9, 4, noise(12 * 9 * 4, 3)));
    ASSERT_TRUE(writeJpeg(drives.res("src.jpg"), 12, 9, 3, noise(12 * 9 * 3, 4), 90, true));
    for (const char* source : {"src.png", "src.jpg"}) {
        const std::string original = readFile(drives.res(source));
        // Restarted for each source, so a failing round has the same damage on every run.
        uint32_t seed = 99;
        for (int round = 0; round < 150; ++round) {
            std::string bytes = original;
            seed = seed * 1103515245u + 12345u;
            // The top four bits give 0 to 15, so each round overwrites between 1 and 16 bytes.
            const int flips = 1 + (int)(seed >> 28);
            for (int i = 0; i < flips; ++i) {
                seed = seed * 1103515245u + 12345u;
                bytes[(seed >> 8) % bytes.size()] = (char)(seed >> 20);
            }
            // Every third round also shortens the file. The new length is below the old one and
            // can be 0.
            if (round % 3 == 0) bytes.resize((seed >> 4) % bytes.size());
            // The name has no extension, so it gives the decoder no hint about the format.
            ASSERT_TRUE(writeFile(drives.res("damaged"), bytes));
            int w = 0, h = 0, c = 0;
            const int parsed = gimage_parseImage("damaged", &w, &h, &c);
            ASSERT_GE(parsed, 0);
            ASSERT_LE(parsed, 4);
            // An error code is an acceptable result for a damaged file; only a successful parse
            // gives dimensions to check.
            if (parsed != GIMAGE_NO_ERROR) continue;
            ASSERT_GE(c, 1);
            ASSERT_LE(c, 4);
            ASSERT_LE(w, GIMAGE_MAX_SIZE);
            ASSERT_LE(h, GIMAGE_MAX_SIZE);
            const size_t size = (size_t)w * h * c;
            if (size > ((size_t)64 << 20)) continue;  // a header can claim a large image
            // The 16 extra bytes are a guard zone. The load is told size and not the buffer's full
            // length, so the guard must survive whether the load succeeds or fails.
            std::vector<uint8_t> buffer(size + 16, 0xab);
            const int loaded = gimage_loadImageInto("damaged", buffer.data(), size);
            ASSERT_GE(loaded, 0);
            ASSERT_LE(loaded, 4);
            for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xab) << source;
        }
    }
}

}  // namespace
