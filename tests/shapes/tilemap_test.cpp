// Tile maps through the recording engine: cells and their range, bounds,
// quads on the cells' bottom-left corners, flips, shifting and culling.
#include <climits>

#include "2dsg/errorstatus.h"
#include "2dsg/tilemap.h"
#include "shapetest.h"

using namespace shapetest;

namespace {

// Draws tile maps into a recording engine and compares the recorded vertices, texture coordinates
// and vertex counts with values worked out by hand. Each test builds a map over the shared 64 x 64
// sheet, fills cells, and reads the result back through getTile() or drawn(), which empties the
// record before it traverses. A map holds a reference on the sheet, so tests unref their maps
// before TearDown() releases the sheet and then the engine. The flip cases run on the same fixture
// through a parameter table.
class TileMapTest : public RecordingTest {
protected:
    // The base SetUp() goes first, because building the sheet creates a texture and needs the
    // engine in place.
    void SetUp() override {
        RecordingTest::SetUp();
        sheet = new PixelTexture(64, 64);  // scale 1/64 in u and v
    }
    // Reverse order of SetUp(): the sheet lets go of its texture while the engine still exists.
    void TearDown() override {
        sheet->unref();
        RecordingTest::TearDown();
    }
    // tw and th are the tile's size on the sheet, dw and dh the distance from cell to cell. The
    // four zeros are spacing x, spacing y, margin x and margin y.
    TileMap* make(int w, int h, int tw = 16, int th = 16, int dw = 16, int dh = 16) {
        return new TileMap(nullptr, w, h, sheet, tw, th, 0, 0, 0, 0, dw, dh);
    }
    // The draws of one traversal over the area (0, 0)-(ex, ey).
    std::vector<RecordingShaderEngine::DrawRecord> drawn(Sprite* s, float ex = 320,
                                                         float ey = 320,
                                                         Matrix4x4 parent = Matrix4x4()) {
        // Records pile up in the engine, so without this a second call in the same test would also
        // count the first call's draws.
        engine->clear();
        s->draw(parent, 0, 0, ex, ey);
        return engine->draws;
    }
    PixelTexture* sheet = nullptr;
};

// A cell is two triangles, six vertices of u and v, so twelve floats. Cell 1 is floats 12 to 23;
// the draw must hold at least cell + 1 quads.
std::vector<float> texcoords(const RecordingShaderEngine::DrawRecord& d, size_t cell = 0) {
    std::vector<float> all = d.attribute(2)->floats();
    return std::vector<float>(all.begin() + cell * 12, all.begin() + cell * 12 + 12);
}

TEST_F(TileMapTest, NewMapIsEmptyAndBoundsAreTheGrid) {
    // The pitch (20 x 10) differs from the tile size (16 x 16) to show which one sets the bounds:
    // 5 * 20 = 100 and 3 * 10 = 30.
    TileMap* map = make(5, 3, 16, 16, 20, 10);
    EXPECT_TRUE(drawn(map).empty());
    float x0, y0, x1, y1;
    map->getContentBounds(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(y1, 30);
    // Starting from 7 proves that getTile() writes all three outputs, even for an empty cell.
    int tx = 7, ty = 7, flip = 7;
    map->getTile(4, 2, &tx, &ty, &flip);
    EXPECT_EQ(tx, INT_MIN);
    EXPECT_EQ(ty, INT_MIN);
    EXPECT_EQ(flip, 0);
    EXPECT_EQ(sheet->refCount(), 2);
    map->unref();
    EXPECT_EQ(sheet->refCount(), 1);
}

TEST_F(TileMapTest, CellsOutsideTheMapReport2006AndChangeNothing) {
    TileMap* map = make(3, 2);
    // (3, 0) is one past the row; in a flat row-major index it would land on cell (0, 1), so x and
    // y need separate checks. The INT_MAX pair would overflow such an index.
    const int outside[][2] = {{3, 0}, {0, -1}, {-1, 0}, {0, 2}, {INT_MAX, INT_MAX}};
    for (const auto& p : outside) {
        ErrorStatus status;
        map->setTile(p[0], p[1], 1, 1, 0, &status);
        EXPECT_EQ(status.code(), 2006);
        EXPECT_STREQ(status.message(), "The supplied index is out of bounds.");
        // A refused getTile() must leave the caller's variables as they were.
        int tx = 42, ty = 43, flip = 44;
        ErrorStatus get;
        map->getTile(p[0], p[1], &tx, &ty, &flip, &get);
        EXPECT_EQ(get.code(), 2006);
        EXPECT_EQ(tx, 42);
        EXPECT_EQ(ty, 43);
        EXPECT_EQ(flip, 44);
    }
    map->setTile(3, 0, 1, 1, 0);  // no status: still nothing
    ErrorStatus ok;
    map->setTile(2, 1, 5, 6, 4, &ok);
    EXPECT_FALSE(ok.failed());
    int tx, ty, flip;
    map->getTile(2, 1, &tx, &ty, &flip, &ok);
    EXPECT_EQ(tx, 5);
    EXPECT_EQ(ty, 6);
    EXPECT_EQ(flip, 4);
    map->unref();
}

TEST_F(TileMapTest, TileSitsOnItsCellsBottomLeftAtSheetSize) {
    // Tiles 32 x 48 on a pitch of 32 x 32: each quad reaches 16 above its cell.
    TileMap* map = make(4, 4, 32, 48, 32, 32);
    map->setTile(1, 2, 0, 0, 0);
    std::vector<RecordingShaderEngine::DrawRecord> d = drawn(map);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FALSE(d[0].indexed);
    EXPECT_EQ(d[0].primitive, ShaderProgram::Triangles);
    EXPECT_EQ(d[0].count, 6);
    EXPECT_EQ(d[0].program, ShaderProgram::TexturedProgram);
    EXPECT_EQ(d[0].textures[0], sheet->data->getInternalTexture());
    // Row 2 ends at y = 96. A tile 48 high standing on that edge starts at 48, which is 16 above
    // the row's top at 64.
    const float y0 = 3 * 32 - 48;
    // Corner order within a quad: top left, top right, bottom left, then top right, bottom right,
    // bottom left. The texture coordinate checks rely on the same order.
    EXPECT_EQ(d[0].positions(),
              (std::vector<float>{32, y0, 64, y0, 32, 96, 64, y0, 64, 96, 32, 96}));
    EXPECT_TRUE(d[0].attribute(0)->modified);
    EXPECT_FALSE(d[0].attribute(0)->cached);

    // Only both coordinates at INT_MIN mean empty.
    map->setTile(0, 0, INT_MIN, 5, 0);
    // INT_MIN beside a real ty still counts as a tile, so two quads give 12 vertices.
    EXPECT_EQ(drawn(map)[0].count, 12);
    map->setTile(0, 0, INT_MIN, INT_MIN, 0);
    EXPECT_EQ(drawn(map)[0].count, 6);
    map->unref();
}

TEST_F(TileMapTest, SheetRectangleWithSpacingAndMargins) {
    TileMap* map = new TileMap(nullptr, 2, 2, sheet, 8, 8, 2, 4, 1, 3, 8, 8);
    map->setTile(0, 1, 2, 1, 0);  // left 1 + 2 * 10 = 21, top 3 + 1 * 12 = 15
    std::vector<RecordingShaderEngine::DrawRecord> d = drawn(map);
    ASSERT_EQ(d.size(), 1u);
    // The sheet rectangle is drawn in by this much on all four sides, in texture units rather than
    // pixels.
    const float e = 0.0001f;
    const float uL = 21 / 64.0f + e, uR = 29 / 64.0f - e, vT = 15 / 64.0f + e,
                vB = 23 / 64.0f - e;
    const std::vector<float> want = {uL, vT, uR, vT, uL, vB, uR, vT, uR, vB, uL, vB};
    const std::vector<float> got = texcoords(d[0]);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    map->unref();
}

struct FlipCase {
    int flip;
    bool swapU, swapV, transposed;
};

void PrintTo(const FlipCase& c, std::ostream* os) { *os << "flip " << c.flip; }

// TileMapTest already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class TileFlipTest : public TileMapTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(TileFlipTest, FlipBitsSwapAndTranspose) {
    const FlipCase& c = GetParam();
    // The tile is deliberately not square, otherwise a transposed quad would measure the same as a
    // plain one.
    TileMap* map = make(1, 1, 16, 32, 16, 32);
    map->setTile(0, 0, 1, 0, c.flip);  // u 16..32 of 64, v 0..32 of 64
    std::vector<RecordingShaderEngine::DrawRecord> d = drawn(map);
    ASSERT_EQ(d.size(), 1u);
    float uL = 0.25f, uR = 0.5f, vT = 0, vB = 0.5f;
    if (c.swapU) std::swap(uL, uR);
    if (c.swapV) std::swap(vT, vB);
    // The offsets follow the swap and go by name, not by size: with u swapped, uL is 0.5001 and uR
    // is 0.2499. Swapping afterwards would give other numbers.
    uL += 0.0001f;
    vT += 0.0001f;
    uR -= 0.0001f;
    vB -= 0.0001f;
    // Transposed, a step right on screen is a step down the sheet: the top right corner takes (uL,
    // vB) instead of (uR, vT).
    const std::vector<float> want =
        c.transposed ? std::vector<float>{uL, vT, uL, vB, uR, vT, uL, vB, uR, vB, uR, vT}
                     : std::vector<float>{uL, vT, uR, vT, uL, vB, uR, vT, uR, vB, uL, vB};
    const std::vector<float> got = texcoords(d[0]);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    // A transposed tile swaps its quad's width and height.
    const std::vector<float> p = d[0].positions();
    EXPECT_EQ(p[2] - p[0], c.transposed ? 32 : 16);
    EXPECT_EQ(p[5] - p[1], c.transposed ? 16 : 32);
    map->unref();
}

// Bit 1 transposes. Without it, bit 4 swaps u and bit 2 swaps v; with it the two trade roles, so 5
// swaps v and 3 swaps u.
const FlipCase kFlips[] = {
    {0, false, false, false}, {4, true, false, false}, {2, false, true, false},
    {6, true, true, false},   {1, false, false, true}, {5, false, true, true},
    {3, true, false, true},   {7, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Flips, TileFlipTest, ::testing::ValuesIn(kFlips),
                         [](const ::testing::TestParamInfo<FlipCase>& info) {
                             return "flip" + std::to_string(info.param.flip);
                         });

// Collects tx along row y from left to right, passing null for the outputs it does not want.
std::vector<int> columnOf(TileMap* map, int y) {
    std::vector<int> out;
    for (int x = 0; x < map->width(); ++x) {
        int tx;
        map->getTile(x, y, &tx, nullptr, nullptr);
        out.push_back(tx);
    }
    return out;
}

TEST_F(TileMapTest, ShiftMovesCellsAndEmptiesWhatComesIn) {
    const int E = INT_MIN;
    TileMap* map = make(3, 1);
    for (int x = 0; x < 3; ++x) map->setTile(x, 0, 10 + x, 0, 0);
    map->shift(-1, 0);
    EXPECT_EQ(columnOf(map, 0), (std::vector<int>{11, 12, E}));
    // From {11, 12, E}, two steps right take 11 to the last column; 12 drops off the edge and does
    // not wrap round.
    map->shift(2, 0);
    EXPECT_EQ(columnOf(map, 0), (std::vector<int>{E, E, 11}));
    map->shift(1000000000, 0);  // as many steps as that, without the wait
    EXPECT_EQ(columnOf(map, 0), (std::vector<int>{E, E, E}));
    map->unref();

    TileMap* rows = make(2, 3);
    for (int y = 0; y < 3; ++y) rows->setTile(1, y, y, y, 0);
    rows->shift(0, 1);  // down
    int tx, ty;
    rows->getTile(1, 0, &tx, &ty, nullptr);
    EXPECT_EQ(tx, E);
    rows->getTile(1, 2, &tx, &ty, nullptr);
    EXPECT_EQ(tx, 1);
    // The rows held E, 0, 1 after the downward shift, so two steps up bring the 1 to row 0 and
    // empty the others.
    rows->shift(0, -2);  // up
    rows->getTile(1, 0, &tx, &ty, nullptr);
    EXPECT_EQ(tx, 1);
    rows->getTile(1, 1, &tx, &ty, nullptr);
    EXPECT_EQ(tx, E);
    // INT_MIN has no positive counterpart in an int, so the step count cannot be had by plain
    // negation.
    rows->shift(1, INT_MIN);
    for (int y = 0; y < 3; ++y) {
        rows->getTile(1, y, &tx, &ty, nullptr);
        EXPECT_EQ(tx, E);
    }
    rows->unref();

    TileMap* two = make(1, 2);
    two->setTile(0, 0, 1, 1, 0);
    two->setTile(0, 1, 2, 2, 0);
    // A shift by exactly the height is the smallest that leaves nothing.
    two->shift(0, 2);
    EXPECT_TRUE(drawn(two).empty());
    two->unref();
}

TEST_F(TileMapTest, OnlyCellsNearTheDrawnAreaAreVisited) {
    TileMap* map = make(100, 100);  // 16-unit cells over 1600 x 1600
    // With all cells filled, the vertex count divided by six is the number of cells visited.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) map->setTile(x, y, 0, 0, 0);
    // An area of 64 x 32: columns 0..5 (floor(64/16) + 2) and rows 0..3.
    std::vector<RecordingShaderEngine::DrawRecord> d = drawn(map, 64, 32);
    ASSERT_EQ(d.size(), 1u);
    // Six columns by four rows: the row end is floor((32 + 16) / 16) + 1 = 4, exclusive.
    EXPECT_EQ(d[0].count, 6 * 6 * 4);

    // Scrolled so the area sits in the middle: the margins show on every side.
    Matrix4x4 scroll;
    // Moving the map by -800 brings its point (800, 800) to the corner of the drawn area.
    scroll.translate(-800, -800, 0);
    d = drawn(map, 64, 32, scroll);
    ASSERT_EQ(d.size(), 1u);
    // columns floor((800 - 16) / 16) = 49 .. floor(864 / 16) + 2 = 56 (exclusive),
    // rows floor(800 / 16) - 1 = 49 .. floor(848 / 16) + 1 = 54 (exclusive).
    EXPECT_EQ(d[0].count, 6 * (56 - 49) * (54 - 49));

    // Scrolled right past the map: no draw at all.
    Matrix4x4 away;
    away.translate(-5000, 0, 0);
    EXPECT_TRUE(drawn(map, 64, 32, away).empty());
    Matrix4x4 above;
    above.translate(0, 5000, 0);
    EXPECT_TRUE(drawn(map, 64, 32, above).empty());

    // A degenerate transform (scale 0) yields non-finite areas: nothing breaks.
    Matrix4x4 flat;
    flat.scale(0, 0, 1);
    // The result is not checked: a zero scale has no inverse, and the test is that the call
    // returns.
    drawn(map, 64, 32, flat);
    map->unref();
}

TEST_F(TileMapTest, SizesOutsideWhatDrawingHandlesDrawNothing) {
    TileMap* negative = new TileMap(nullptr, -3, 4, sheet, 16, 16, 0, 0, 0, 0, 16, 16);
    // A negative width is held as 0, so even cell (0, 0) is out of range below.
    EXPECT_EQ(negative->width(), 0);
    ErrorStatus status;
    negative->setTile(0, 0, 1, 1, 0, &status);
    EXPECT_EQ(status.code(), 2006);
    negative->shift(3, 3);
    EXPECT_TRUE(drawn(negative).empty());
    negative->unref();

    TileMap* pitch0 = new TileMap(nullptr, 2, 2, sheet, 16, 16, 0, 0, 0, 0, 0, 16);
    // Storing a tile works with a pitch of 0, but the visible columns come from dividing by the
    // pitch, so drawing must give up first.
    pitch0->setTile(0, 0, 0, 0, 0);
    EXPECT_TRUE(drawn(pitch0).empty());
    pitch0->unref();
}

}  // namespace
