/*
 * Draws a block of status text over the finished scene, building the characters from a table of
 * five-row dot pictures and each lit dot from one small quad. The canvas calls a callback that
 * reads the viewport size; drawInfoOverlay then swaps in pixel matrices, has InfoOverlay lay out
 * the lines, and puts the engine's state back. Ink colour, address list and call counter are
 * file-level state shared between these functions: InfoOverlay sets the ink and refreshes the
 * addresses before it draws text. Some capital letters in the table stand for whole words, so one
 * character can print a complete heading.
 */
#include "overlay.h"

// Before anything that brings in gl.h.
#include <GL/glew.h>

#include "glcanvas.h"

#include "2dsg/colorstack.h"
#include "2dsg/render/shaderengine.h"
#include "util/platformutil.h"

#include <array>
#include <cstring>
#include <string>

namespace {

// Dots are stored row by row, so with width 4 the dot at row 2, column 1 is index 9. lit does no
// range check; callers must stay within 5 rows and width columns.
struct Glyph {
    int width = 0;
    std::vector<bool> dots;  // 5 rows of `width`, top row first

    bool lit(int row, int column) const { return dots[static_cast<size_t>(row * width + column)]; }
};

// Rows from the top, '1' for a lit dot.
Glyph glyphFromRows(const char* r0, const char* r1, const char* r2, const char* r3, const char* r4)
{
    Glyph g;
    // The first row fixes the width; the other four must be at least as long, since they are read
    // up to that same width.
    g.width = static_cast<int>(std::strlen(r0));
    for (const char* row : {r0, r1, r2, r3, r4})
        for (int j = 0; j < g.width; ++j)
            g.dots.push_back(row[j] == '1');
    return g;
}

// The small letters the word pictures are made of.
Glyph letter(char c)
{
    // Separate from GlyphTable on purpose: there 'I', 'H', 'R', 'Z' and 'L' are whole words, here
    // they are single letters. A capital without a case, such as 'B', comes out as a one-column
    // blank.
    switch (c) {
    case 'A': return glyphFromRows("0110", "1001", "1111", "1001", "1001");
    case 'C': return glyphFromRows("011", "100", "100", "100", "011");
    case 'D': return glyphFromRows("1110", "1001", "1001", "1001", "1110");
    case 'E': return glyphFromRows("111", "100", "110", "100", "111");
    case 'F': return glyphFromRows("111", "100", "110", "100", "100");
    case 'G': return glyphFromRows("0111", "1000", "1011", "1001", "0111");
    case 'H': return glyphFromRows("1001", "1001", "1111", "1001", "1001");
    case 'I': return glyphFromRows("1", "1", "1", "1", "1");
    case 'L': return glyphFromRows("100", "100", "100", "100", "111");
    case 'M': return glyphFromRows("10001", "11011", "10101", "10001", "10001");
    case 'N': return glyphFromRows("1001", "1101", "1011", "1001", "1001");
    case 'O': return glyphFromRows("0110", "1001", "1001", "1001", "0110");
    case 'P': return glyphFromRows("1110", "1001", "1110", "1000", "1000");
    case 'R': return glyphFromRows("1110", "1001", "1110", "1010", "1001");
    case 'S': return glyphFromRows("0111", "1000", "0110", "0001", "1110");
    case 'T': return glyphFromRows("11111", "00100", "00100", "00100", "00100");
    case 'U': return glyphFromRows("1001", "1001", "1001", "1001", "0110");
    case 'W': return glyphFromRows("10001", "10001", "10101", "11011", "10001");
    case 'Z': return glyphFromRows("1111", "0001", "0010", "0100", "1111");
    case ':': return glyphFromRows("0", "1", "0", "1", "0");
    default: return glyphFromRows("0", "0", "0", "0", "0");  // space
    }
}

// Pictures indexed by character code, with a flag telling a missing entry from a defined one. The
// constructor fills it, and later readers see it only as const.
struct GlyphTable {
    std::array<Glyph, 256> glyphs;
    std::array<bool, 256> present{};

    void add(char c, const Glyph& g)
    {
        // A plain char may be signed; without the cast a code above 127 could become a negative
        // index.
        glyphs[static_cast<unsigned char>(c)] = g;
        present[static_cast<unsigned char>(c)] = true;
    }

    const Glyph* find(char c) const
    {
        const unsigned char u = static_cast<unsigned char>(c);
        return present[u] ? &glyphs[u] : nullptr;
    }

    // The pictures of `text` side by side, one dark column between them.
    Glyph compose(const char* text, bool fromLetters) const
    {
        std::vector<Glyph> parts;
        // Starting at -1 cancels the gap counted after the last part. "ZOOM:" has widths 4, 4, 4,
        // 5 and 1, so -1 + 18 + 5 gives 22 columns: 18 of picture and 4 gaps. The text must
        // therefore hold at least one character.
        int width = -1;
        for (const char* p = text; *p; ++p) {
            // With fromLetters false the result of find is dereferenced unchecked, so each
            // character of the text must have been added already.
            parts.push_back(fromLetters ? letter(*p) : *find(*p));
            width += parts.back().width + 1;
        }
        Glyph g;
        g.width = width;
        g.dots.assign(static_cast<size_t>(5 * width), false);
        int x = 0;
        for (const Glyph& part : parts) {
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < part.width; ++j)
                    g.dots[static_cast<size_t>(i * width + x + j)] = part.lit(i, j);
            x += part.width + 1;
        }
        return g;
    }

    GlyphTable()
    {
        add('0', glyphFromRows("0110", "1001", "1001", "1001", "0110"));
        add('1', glyphFromRows("010", "110", "010", "010", "111"));
        add('2', glyphFromRows("0110", "1001", "0010", "0100", "1111"));
        add('3', glyphFromRows("1110", "0001", "0110", "0001", "1110"));
        add('4', glyphFromRows("0011", "0101", "1001", "1111", "0001"));
        add('5', glyphFromRows("1111", "1000", "1111", "0001", "1110"));
        add('6', glyphFromRows("0110", "1000", "1110", "1001", "0110"));
        add('7', glyphFromRows("1111", "0001", "0010", "0010", "0010"));
        add('8', glyphFromRows("0110", "1001", "0110", "1001", "0110"));
        add('9', glyphFromRows("0110", "1001", "0111", "0001", "0110"));
        add('X', glyphFromRows("1001", "1001", "0110", "1001", "1001"));
        add('%', glyphFromRows("10001", "00010", "00100", "01000", "10001"));
        add('.', glyphFromRows("0", "0", "0", "0", "1"));
        add(' ', glyphFromRows("0", "0", "0", "0", "0"));
        // Only a negative number typed into the settings can bring one here.
        add('-', glyphFromRows("000", "000", "111", "000", "000"));
        // Has to follow the digits and '.', because this picture is composed from table entries
        // rather than from letter().
        add('V', compose("2015.07.15", false));
        add('I', compose("LOCAL IP INFO:", true));
        add('H', compose("HARDWARE:", true));
        add('R', compose("RESOLUTION:", true));
        add('Z', compose("ZOOM:", true));
        add('L', compose("LOADING", true));
    }
};

const GlyphTable& table()
{
    // Built on the first call and kept until the program ends, so pointers returned by find stay
    // valid.
    static const GlyphTable t;
    return t;
}

int s_frameCounter = 0;
std::vector<std::string> s_addresses;
float s_ink[3] = {0, 0, 0};
OverlayAddressSource s_addressSource = nullptr;

// Accepts digits and dots only, which drops IPv6 forms and names. An empty string passes.
bool addressCharacters(const std::string& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    return true;
}

void canvasOverlay(const InfoOverlayParams& p)
{
    // The scene render left the viewport on the whole drawing surface.
    GLint viewport[4] = {0, 0, 0, 0};
    // Elements 2 and 3 are the viewport's width and height, which become the overlay's surface
    // size in pixels.
    glGetIntegerv(GL_VIEWPORT, viewport);
    drawInfoOverlay(viewport[2], viewport[3], p.hardwareWidth, p.hardwareHeight, p.zoomPercent, p.logicalWidth,
                    p.logicalHeight, p.running, p.canvasColor, p.infoColor);
}

}  // namespace

int dotMatrixGlyphWidth(char c)
{
    const Glyph* g = table().find(c);
    return g ? g->width : -1;
}

bool dotMatrixGlyphDot(char c, int row, int column)
{
    const Glyph* g = table().find(c);
    // The order matters: the null test guards g->width, and the range tests guard lit.
    return g && row >= 0 && row < 5 && column >= 0 && column < g->width && g->lit(row, column);
}

int dotMatrixTextColumns(const char* text)
{
    int columns = 0;
    for (const char* p = text; p && *p; ++p) {
        const Glyph* g = table().find(*p);
        // Advances exactly as DotMatrixText does, with a missing picture counting as one blank
        // column plus the gap. "100%" gives 4 + 5 + 5 + 6 = 20 columns, or 40 pixels at a dot size
        // of 2.
        columns += (g ? g->width : 1) + 1;
    }
    return columns;
}

void DotMatrixText(const char* text, int s, int c, int r)
{
    ShaderProgram* program = ShaderProgram::FlatColorProgram;
    // Leaving before the push keeps the colour stack balanced.
    if (!text || !program)
        return;
    ColorStack::push();
    // The ink is whatever the last InfoOverlay call stored, and black before the first one.
    ColorStack::set(s_ink[0], s_ink[1], s_ink[2], 1);
    for (const char* p = text; *p; ++p) {
        const Glyph* g = table().find(*p);
        if (!g) {
            // No picture: a blank column keeps the rest in place.
            c += 2;
            continue;
        }
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < g->width; ++j) {
                if (!g->lit(i, j))
                    continue;
                const float x0 = static_cast<float>(s * (c + j));
                const float x1 = x0 + s;
                const float y0 = static_cast<float>(s * (r + i));
                const float y1 = y0 + s;
                // Corner order is top-left, top-right, bottom-left, bottom-right, as a triangle
                // strip needs to fill the square.
                const float vertices[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
                program->setData(0, ShaderProgram::DFLOAT, 2, vertices, 4, true, nullptr);
                program->drawArrays(ShaderProgram::TriangleStrip, 0, 4);
            }
        }
        c += g->width + 1;
    }
    ColorStack::pop();
}

void refreshAddressList()
{
    std::vector<std::string> list = s_addressSource ? s_addressSource() : listLocalAddresses();
    // Walking from the end means an erase shifts only entries already checked.
    for (size_t i = list.size(); i-- > 0;)
        if (!addressCharacters(list[i]))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    s_addresses.swap(list);
}

const std::vector<std::string>& overlayAddressList()
{
    return s_addresses;
}

void setOverlayAddressSource(OverlayAddressSource source)
{
    // Takes effect at the next refresh; the current list stays as it is.
    s_addressSource = source;
}

void resetInfoOverlay()
{
    // A zero counter makes the next InfoOverlay call refresh the list. The ink and the address
    // source are kept.
    s_frameCounter = 0;
    s_addresses.clear();
}

void InfoOverlay(int hwW, int hwH, int zoom, int logW, int logH, bool running, const float canvasColor[3],
                 const float infoColor[3])
{
    // Addresses are fetched on the first call and then on every 60th, not on each frame. The wrap
    // value is itself a multiple of 60, so continuing at 1 keeps that rhythm.
    if (s_frameCounter % 60 == 0)
        refreshAddressList();
    // Wraps instead of overflowing after a long run.
    s_frameCounter = s_frameCounter == 60 * 1000000 ? 1 : s_frameCounter + 1;

    s_ink[0] = infoColor[0];
    s_ink[1] = infoColor[1];
    s_ink[2] = infoColor[2];

    ShaderEngine* engine = ShaderEngine::engine;
    if (!running && engine)
        engine->clearColor(canvasColor[0], canvasColor[1], canvasColor[2], 1);

    const int s = 2;
    DotMatrixText("V", s, 1, 1);
    DotMatrixText("I", s, 1, 9);
    // Lines are 8 dots apart: 5 of picture and 3 dark. Each address shown pushes the rest down, so
    // with two of them y ends at 33, the hardware heading sits there and its value at 41.
    int y = 17;
    for (const std::string& address : s_addresses) {
        if (address == "0.0.0.0")
            continue;
        DotMatrixText(address.c_str(), s, 4, y);
        y += 8;
    }
    DotMatrixText("H", s, 1, y);
    const std::string hardware = std::to_string(hwW) + " X " + std::to_string(hwH);
    DotMatrixText(hardware.c_str(), s, 4, y + 8);
    const std::string zoomText = std::to_string(zoom) + "%";
    // The logical size appears only while a project runs; otherwise the zoom lines move up 16 dots
    // into its place.
    if (running) {
        DotMatrixText("R", s, 1, y + 16);
        const std::string logical = std::to_string(logW) + " X " + std::to_string(logH);
        DotMatrixText(logical.c_str(), s, 4, y + 24);
        DotMatrixText("Z", s, 2, y + 32);
        DotMatrixText(zoomText.c_str(), s, 4, y + 40);
    } else {
        DotMatrixText("Z", s, 2, y + 16);
        DotMatrixText(zoomText.c_str(), s, 4, y + 24);
    }
}

void drawInfoOverlay(int surfaceWidth, int surfaceHeight, int hwW, int hwH, int zoom, int logW, int logH,
                     bool running, const float canvasColor[3], const float infoColor[3])
{
    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine || surfaceWidth <= 0 || surfaceHeight <= 0)
        return;
    // Flushed before the matrices change, so that pending scene drawing is not affected by the
    // overlay's projection. The flush after InfoOverlay does the same for the overlay's own
    // drawing before the scene's matrices return.
    engine->flush();
    const Matrix4x4 projection = engine->getProjection();
    const Matrix4x4 model = engine->getModel();
    // The project may have left a clip in force; the overlay is never clipped.
    const std::vector<ShaderEngine::ClipRect> clips = engine->getClipStack();
    engine->setClip(0, 0, -1, -1);
    // Passing the height as bottom and 0 as top makes y grow downwards from the top-left corner,
    // one unit per pixel.
    engine->setProjection(engine->makeOrthoFrustum(0, static_cast<float>(surfaceWidth),
                                                   static_cast<float>(surfaceHeight), 0, -1, 1));
    engine->setModel(Matrix4x4());
    InfoOverlay(hwW, hwH, zoom, logW, logH, running, canvasColor, infoColor);
    engine->flush();
    engine->setProjection(projection);
    engine->setModel(model);
    // The stack was copied before the clip was lifted; its last entry is set again here. With an
    // empty stack there was no clip to return to.
    if (!clips.empty()) {
        const ShaderEngine::ClipRect& c = clips.back();
        engine->setClip(c.x, c.y, c.width, c.height);
    }
}

void installInfoOverlay()
{
    // A static call, so it needs no canvas object.
    GLCanvas::setInfoOverlay(canvasOverlay);
}

void uninstallInfoOverlay()
{
    GLCanvas::setInfoOverlay(nullptr);
}
