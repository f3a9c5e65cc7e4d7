/*
 * Loads atlas fonts from a glyph description and an image, and builds the engine's built-in font
 * from data in memory. Loading picks a glyph file, detects which of two text formats it uses,
 * creates the texture, fills the layout's glyph and kerning maps, and last sets the scales that
 * relate glyph units to drawn size and texture position. Both formats end in the same layout, with
 * advances in 1/64 pixel, so measuring and drawing simply forward to it. Failures travel as
 * exceptions inside the loader and become a status at the constructor.
 */
#include "font.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "application.h"
#include "builtinfont.h"
#include "dib.h"
#include "errorstatus.h"
#include "graphicsbatch.h"
#include "libs/vfs/gstdio.h"
#include "texturebase.h"
#include "texturefactory.h"
#include "util/utf8.h"

namespace {

// Without an application, a single factory kept for the life of the process stands in.
TextureFactory* factoryOf(Application* application) {
    static TextureFactory standalone(nullptr);
    return application ? application->getTextureFactory() : &standalone;
}

[[noreturn]] void fail(int code, const char* argument) {
    throw BrivaneException(ErrorStatus(code, argument));
}

// The terminating zero is not blank, so loops that skip blanks stop at the end of a string by
// themselves.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Requiring a blank after the keyword keeps "chars count=95" from being read as a "char" record,
// and "kernings" from being read as "kerning".
bool lineStartsWithKeyword(const std::string& line, const char* keyword) {
    const size_t n = std::strlen(keyword);
    return line.size() > n && line.compare(0, n, keyword) == 0 && isBlank(line[n]);
}

// The first occurrence of `key` in the line, then blanks, '=', blanks and a
// decimal integer ending the line or followed by a blank. Values beyond the
// int range are clamped.
bool readKeyValue(const std::string& line, const char* key, int* value) {
    // Only the first match is tried, and it is a plain substring search. Reading "x" works on
    // "char id=65 x=10 xoffset=1" because "x=" comes before "xoffset"; were "xoffset" first, the
    // character after the match would be 'o' and the read would fail.
    const size_t at = line.find(key);
    if (at == std::string::npos) return false;
    const char* p = line.c_str() + at + std::strlen(key);
    while (isBlank(*p)) p++;
    if (*p != '=') return false;
    p++;
    while (isBlank(*p)) p++;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') digits++;
    // Without this test "x=" at the end of a line would pass as 0, because strtol consumes nothing
    // and stops at the terminator.
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // Rejects a number with something glued to it, such as "12px".
    if (*end != '\0' && !isBlank(*end)) return false;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

// An integer that stays in a range where shifting and scaling by 64 cannot
// overflow.
int clampMetric(int v) {
    // The limit is 16777215; times 64 that is 1073741760, which still fits a 32-bit int, as does
    // the sum or difference of two clamped values.
    const int limit = INT_MAX / 128;
    return v > limit ? limit : v < -limit ? -limit : v;
}

std::string suffixedName(const std::string& name, const char* suffix) {
    if (!suffix) return name;
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Integers one at a time from a file or a text in memory.
class IntSource {
public:
    virtual ~IntSource() {}
    // 1 read, 0 a token that is no integer, -1 the end.
    virtual int next(int* value) = 0;
};

// Borrows the open file; whoever opened it closes it.
class FileInts : public IntSource {
public:
    explicit FileInts(FILE* f) : f_(f) {}
    int next(int* value) override {
        const int r = g_fscanf(f_, "%d", value);
        // After a mismatch the offending character stays in the stream, so another call would
        // return 0 again; the reader has to stop at the first 0.
        return r == 1 ? 1 : r == 0 ? 0 : -1;
    }

private:
    FILE* f_;
};

class TextInts : public IntSource {
public:
    explicit TextInts(const char* text) : p_(text) {}
    int next(int* value) override {
        while (isBlank(*p_)) p_++;
        if (!*p_) return -1;
        char* end = nullptr;
        const long v = std::strtol(p_, &end, 10);
        // No digits were consumed. The position is left unchanged, so the source stays stuck on
        // this token.
        if (end == p_) return 0;
        p_ = end;
        *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
        return 1;
    }

private:
    const char* p_;
};

// Reads "ignored, then records of code x y width height left top advance unused".
// Returns false for a token that is no integer or a record cut short.
bool readNumericRecords(IntSource& in, std::map<int, AtlasGlyph>* glyphs) {
    glyphs->clear();
    int ignored = 0;
    int r = in.next(&ignored);
    // Input without a single token is a valid empty font; a first token that is not a number is an
    // error.
    if (r <= 0) return r < 0;
    for (;;) {
        int code = 0;
        r = in.next(&code);
        // The end is accepted only here, between records. Inside a record it makes the read fail.
        if (r < 0) return true;
        if (r == 0) return false;
        // All eight values must be present, although the last is dropped. "0 65 10 20 8 9 1 7 640
        // 0" gives code 65 at (10, 20), size 8 by 9, left 1, top 7 and advance 640, which is 10
        // pixels. A repeated code replaces the earlier glyph.
        int v[8];
        for (int i = 0; i < 8; ++i)
            if (in.next(&v[i]) != 1) return false;
        AtlasGlyph g;
        g.chr = code;
        g.x = v[0];
        g.y = v[1];
        g.width = v[2];
        g.height = v[3];
        g.left = v[4];
        g.top = v[5];
        g.advance = v[6];
        (*glyphs)[code] = g;
    }
}

}  // namespace

Font::Font(Application* application)
    : BMFontBase(application), lineHeight_(0), ascender_(0), tintable_(true), texture_(nullptr) {
    installTextureResolver();
    TextInts in(builtinFontMetrics());
    readNumericRecords(in, &layout_.glyphs);
    layout_.kernings.clear();
    tintable_ = true;
    // The built-in font states its line metrics directly instead of deriving them from the glyphs
    // as finishNumericFormat() does.
    lineHeight_ = 10;
    ascender_ = 8;

    const int size = BUILTIN_FONT_IMAGE_SIZE;
    Dib dib(application, size, size, false);
    const unsigned char* coverage = builtinFontCoverage();
    unsigned char* px = dib.data();
    for (int i = 0; i < size * size; ++i) {
        // Coverage is inverted into a grey level: 255 becomes 0 and 0 becomes 255.
        const unsigned char level = static_cast<unsigned char>(255 - coverage[i]);
        px[4 * i + 0] = px[4 * i + 1] = px[4 * i + 2] = level;
        px[4 * i + 3] = 1;
    }
    TextureParameters parameters;
    parameters.filtering = eLinear;
    parameters.wrap = eClamp;
    parameters.format = eRGBA8888;
    parameters.grayscale = true;
    texture_ = factoryOf(application)->createTextureFromDib(dib, parameters);
}

Font::Font(Application* application, const char* glyphFile, const char* imageFile, bool filtering,
           ErrorStatus* status)
    : BMFontBase(application), lineHeight_(0), ascender_(0), tintable_(false), texture_(nullptr) {
    installTextureResolver();
    // Because the exception is caught here, the object counts as constructed and its destructor
    // will run, which releases a texture created before a later step failed.
    try {
        init(glyphFile, imageFile, filtering);
    } catch (const BrivaneException& e) {
        // The status is written only on failure, so a caller should pass in a fresh one and test
        // it afterwards.
        if (status) *status = e.status();
    }
}

Font::~Font() {
    // A temporary factory is used so that releasing the texture does not touch the application.
    // The pointer is null when loading failed before the texture was made.
    if (texture_) TextureFactory(nullptr).destroyTexture(texture_);
}

void Font::init(const char* glyphFile, const char* imageFile, bool filtering) {
    texture_ = nullptr;
    if (!glyphFile) glyphFile = "";
    if (!imageFile) imageFile = "";
    float k = 1;
    // The suffix and its scale are looked up for the image name, then tried on the glyph file name
    // below.
    const char* suffix = application_ ? application_->findImageSuffix(imageFile, &k) : nullptr;
    // Written as a negation so that NaN is replaced too, not just zero and negatives; 1 / k is
    // taken later.
    if (!(k > 0)) k = 1;

    std::string chosen = glyphFile;
    bool suffixedChosen = false;
    if (suffix) {
        const std::string candidate = suffixedName(glyphFile, suffix);
        // Opening the file is the existence test. If there is no suffixed glyph file, the plain
        // one is used and the texture scale makes up the difference.
        if (FILE* f = g_fopen(candidate.c_str(), "r")) {
            g_fclose(f);
            chosen = candidate;
            suffixedChosen = true;
        }
    }

    FILE* f = g_fopen(chosen.c_str(), "rt");
    if (!f) fail(6000, chosen.c_str());
    // A leading '0' selects the numeric format. The file is closed after this one character and
    // reopened by the reader, which must see it from the start.
    const bool numeric = g_fgetc(f) == '0';
    g_fclose(f);

    TextureParameters parameters;
    parameters.filtering = filtering ? eNearest : eLinear;
    parameters.wrap = eClamp;
    parameters.format = eRGBA8888;
    parameters.maketransparent = false;
    // Decided by the glyph format, so the format has to be known before the texture is created.
    parameters.grayscale = numeric;
    texture_ = factoryOf(application_)->createTextureFromFile(imageFile, parameters);

    if (numeric)
        readNumericFormat(chosen.c_str());
    else
        readBMFontFormat(chosen.c_str());

    if (suffixedChosen) {
        // A suffixed glyph file already describes the larger image, so only the drawn size
        // shrinks: with k = 2 a glyph 40 pixels wide is drawn 20 wide.
        layout_.sizeScaleX = layout_.sizeScaleY = 1 / k;
        layout_.uvScaleX = layout_.uvScaleY = 1;
    } else {
        layout_.sizeScaleX = layout_.sizeScaleY = 1;
        // A plain glyph file uses base image coordinates. With a base width of 256 and a loaded
        // width of 512 the factor is 2, so x = 10 in the file lands on pixel 20 of the texture.
        layout_.uvScaleX = texture_->baseWidth > 0
                               ? static_cast<float>(texture_->width) / texture_->baseWidth
                               : 1.0f;
        layout_.uvScaleY = texture_->baseHeight > 0
                               ? static_cast<float>(texture_->height) / texture_->baseHeight
                               : 1.0f;
    }
}

// Works line by line and ignores lines with other keywords. The "common" line has to precede the
// "char" lines, since each glyph's top is computed from the ascender read there.
void Font::readBMFontFormat(const char* fileName) {
    FILE* f = g_fopen(fileName, "rt");
    if (!f) fail(6000, fileName);

    // Closes the file on every way out, including the exceptions thrown by fail() in the middle of
    // a line.
    struct Closer {
        FILE* f;
        ~Closer() { g_fclose(f); }
    } closer{f};

    char buffer[256];
    std::string line;
    for (;;) {
        const char* piece = g_fgets(buffer, sizeof(buffer), f);
        if (piece) {
            line += piece;
            // fgets delivers at most 255 characters at a time, so a longer line is joined from
            // pieces until its newline arrives. A last line without a newline is handled when the
            // next read returns null.
            if (line.empty() || line.back() != '\n') continue;
        } else if (line.empty()) {
            break;
        }
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();

        if (lineStartsWithKeyword(line, "common")) {
            int lineHeight = 0, base = 0;
            if (!readKeyValue(line, "lineHeight", &lineHeight) || !readKeyValue(line, "base", &base))
                fail(6016, fileName);
            lineHeight_ = clampMetric(lineHeight);
            ascender_ = clampMetric(base);
            tintable_ = false;
            int channels[4];
            const char* keys[4] = {"alphaChnl", "redChnl", "greenChnl", "blueChnl"};
            int found = 0;
            while (found < 4 && readKeyValue(line, keys[found], &channels[found])) found++;
            // found == 4 is tested first because channels past the first missing key were never
            // set. A "common" line lacking one of the four keys leaves the font untintable.
            tintable_ = found == 4 && channels[0] == 0 && channels[1] == 4 && channels[2] == 4 &&
                        channels[3] == 4;
        } else if (lineStartsWithKeyword(line, "char")) {
            static const char* const keys[8] = {"id",     "x",       "y",       "width",
                                                "height", "xoffset", "yoffset", "xadvance"};
            int v[8];
            // Every one of the eight keys is mandatory; a single missing one fails the whole file.
            for (int i = 0; i < 8; ++i)
                if (!readKeyValue(line, keys[i], &v[i])) fail(6016, fileName);
            AtlasGlyph g;
            g.chr = v[0];
            g.x = clampMetric(v[1]);
            g.y = clampMetric(v[2]);
            g.width = clampMetric(v[3]);
            g.height = clampMetric(v[4]);
            g.left = clampMetric(v[5]);
            // Converts an offset from the line's top into a height above the baseline: base 26 and
            // yoffset 6 give top 20.
            g.top = clampMetric(ascender_ - clampMetric(v[6]));
            // The file holds whole pixels while the layout expects 1/64 pixel: 21 is stored as
            // 1344. Kerning amounts are converted the same way.
            g.advance = clampMetric(v[7]) * 64;
            layout_.glyphs[g.chr] = g;
        } else if (lineStartsWithKeyword(line, "kerning")) {
            int first = 0, second = 0, amount = 0;
            if (!readKeyValue(line, "first", &first) || !readKeyValue(line, "second", &second) ||
                !readKeyValue(line, "amount", &amount))
                fail(6016, fileName);
            layout_.kernings[std::make_pair(first, second)] = clampMetric(amount) * 64;
        }
        line.clear();
        if (!piece) break;
    }
}

void Font::readNumericFormat(const char* fileName) {
    FILE* f = g_fopen(fileName, "rt");
    if (!f) fail(6000, fileName);
    FileInts in(f);
    const bool whole = readNumericRecords(in, &layout_.glyphs);
    // Closed before the result is checked, so that throwing does not leave the file open.
    g_fclose(f);
    // A token that is no number, or a record cut short, is a damaged file.
    if (!whole) fail(6016, fileName);
    for (auto& entry : layout_.glyphs) {
        AtlasGlyph& g = entry.second;
        g.x = clampMetric(g.x);
        g.y = clampMetric(g.y);
        g.width = clampMetric(g.width);
        g.height = clampMetric(g.height);
        g.left = clampMetric(g.left);
        g.top = clampMetric(g.top);
        // Only clamped, not multiplied by 64 as in the other format, because this format's
        // advances are already in 1/64 pixel. Clamping must precede finishNumericFormat(), which
        // adds and subtracts these values.
        g.advance = clampMetric(g.advance);
    }
    finishNumericFormat();
}

void Font::finishNumericFormat() {
    layout_.kernings.clear();
    tintable_ = true;
    if (layout_.glyphs.empty()) {
        lineHeight_ = ascender_ = 0;
        return;
    }
    // This format carries no line metrics, so they are derived from the tallest rise above and the
    // deepest drop below the baseline, plus a quarter. One glyph with top 8 and height 10 gives 8
    // and 2, hence line height 12 (12.5 cut) and ascender 10.
    int maxTop = 0, maxBelow = 0;
    for (const auto& entry : layout_.glyphs) {
        maxTop = std::max(maxTop, entry.second.top);
        maxBelow = std::max(maxBelow, entry.second.height - entry.second.top);
    }
    lineHeight_ = static_cast<int>((maxTop + maxBelow) * 1.25);
    ascender_ = static_cast<int>(maxTop * 1.25);
}

void Font::getBounds(const char* text, float letterSpacing, float* minx, float* miny, float* maxx,
                     float* maxy) const {
    layout_.bounds(decodeUtf8(std::string(text ? text : "")), letterSpacing, minx, miny, maxx,
                   maxy);
}

// size counts decoded characters, not UTF-8 bytes.
float Font::getAdvanceX(const char* text, float letterSpacing, int size) const {
    return layout_.advance(decodeUtf8(std::string(text ? text : "")), letterSpacing, size);
}

void Font::drawText(GraphicsBatch* batch, const uint32_t* text, float r, float g, float b,
                    float letterSpacing) const {
    // A font whose loading failed has no texture; it draws nothing, and clearing drops whatever
    // the batch held before.
    if (!text || !text[0] || !texture_) {
        batch->clear();
        return;
    }
    batch->texture = texture_;
    if (tintable_) {
        batch->setColor(r, g, b, 1);
        batch->plainColor = r == 1 && g == 1 && b == 1;
    } else {
        // An untintable font keeps the colours of its image, so the requested colour is ignored.
        batch->setColor(1, 1, 1, 1);
        batch->plainColor = true;
    }
    layout_.layout(batch, text, letterSpacing, texture_ ? texture_->allocatedWidth : 1,
                   texture_ ? texture_->allocatedHeight : 1);
}

Font* getBuiltinFont(Application* application) {
    if (!application) return nullptr;
    if (!application->builtinFont()) application->setBuiltinFont(new Font(application));
    // The cast relies on the application's built-in font being set to a Font, as it is on the line
    // above.
    return static_cast<Font*>(application->builtinFont());
}
