// Shapes through the recording engine: fills tessellated with both winding
// rules, capped outlines, bounds, texture fills and their references, batch
// order and the 16-bit split.
#include <cmath>
#include <limits>

#include "2dsg/shape.h"
#include "shapetest.h"

using namespace shapetest;

namespace {

typedef std::vector<std::vector<Vec2>> Contours;

struct Box {
    float minX, minY, maxX, maxY;
};

// A shape without content gives the inverted box of 1e30 and -1e30, so min is greater than max.
Box bounds(const Shape& s) {
    Box b;
    s.getContentBounds(&b.minX, &b.minY, &b.maxX, &b.maxY);
    return b;
}

void expectBox(const Box& got, Box want) {
    EXPECT_FLOAT_EQ(got.minX, want.minX);
    EXPECT_FLOAT_EQ(got.minY, want.minY);
    EXPECT_FLOAT_EQ(got.maxX, want.maxX);
    EXPECT_FLOAT_EQ(got.maxY, want.maxY);
}

std::vector<Vec2> square(float x, float y, float side, bool clockwise = true) {
    std::vector<Vec2> p = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    // Swapping the second and fourth corners reverses the turn but keeps the starting point:
    // (0,0), (0,10), (10,10), (10,0) for a side of 10.
    if (!clockwise) std::swap(p[1], p[3]);
    return p;
}

// Needs at least one point. closePath also starts a new subpath at the first point, so a lone
// point stays behind after each contour; endPath makes nothing of it.
void addPath(Shape* s, const std::vector<Vec2>& points) {
    s->moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) s->lineTo(points[i].x, points[i].y);
    s->closePath();
}

class ShapeTest : public RecordingTest {};

TEST_F(ShapeTest, SolidSquareIsTwoTrianglesInOneBatch) {
    Shape* s = new Shape(nullptr);
    s->setSolidFillStyle(0xff8000, 0.5f);
    s->beginPath();
    addPath(s, square(0, 0, 10));
    s->endPath();
    ASSERT_EQ(s->batchCount(), 1u);
    const GraphicsBatch& b = s->batch(0);
    EXPECT_EQ(b.primitive, ShaderProgram::Triangles);
    // Triangles don't share vertices: two of them take 6, and the indices simply count up from 0.
    EXPECT_EQ(b.vertices.size(), 6u);
    EXPECT_EQ(b.indices.data, (std::vector<unsigned short>{0, 1, 2, 3, 4, 5}));
    EXPECT_DOUBLE_EQ(area(triangles(b)), 100);
    // The batch keeps the colour unmultiplied: red stays 1 although alpha is 0.5. Green is 0x80 =
    // 128 of 255.
    EXPECT_FLOAT_EQ(b.r, 1);
    EXPECT_FLOAT_EQ(b.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b.b, 0);
    EXPECT_FLOAT_EQ(b.a, 0.5f);
    EXPECT_FALSE(b.plainColor);
    EXPECT_EQ(b.texture, nullptr);
    expectBox(bounds(*s), {0, 0, 10, 10});
    // endPath uses the paths up, so the next fill starts with none.
    EXPECT_TRUE(s->paths().empty());

    // Opaque white counts as plain colour.
    s->clear();
    s->setSolidFillStyle(0xffffff, 1);
    addPath(s, square(0, 0, 10));
    s->endPath();
    ASSERT_EQ(s->batchCount(), 1u);
    EXPECT_TRUE(s->batch(0).plainColor);
    s->unref();
}

TEST_F(ShapeTest, LineThicknessAddsAnOutlineBatchAndWidensBounds) {
    Shape* s = new Shape(nullptr);
    s->setSolidFillStyle(0x000000, 1);
    s->setLineStyle(2, 0x00ff00, 1);
    addPath(s, square(0, 0, 10));
    s->endPath();
    ASSERT_EQ(s->batchCount(), 2u);
    // Half the thickness, 1, is added on each side of the path's own 0 to 10.
    expectBox(bounds(*s), {-1, -1, 11, 11});
    const GraphicsBatch& line = s->batch(1);
    EXPECT_TRUE(line.g == 1 && line.r == 0 && line.b == 0 && line.a == 1);
    EXPECT_FALSE(line.plainColor);
    const std::vector<Vec2> t = triangles(line);
    // The outline is shifted half a unit and covers a band of width 2 around the edges.
    EXPECT_EQ(cover(t, 5.5f, 0.5f), 1);
    // The bottom edge at y = 10 is drawn around 10.5, so its band runs from 9.5 to 11.5.
    EXPECT_EQ(cover(t, 5.5f, 10.5f), 1);
    EXPECT_EQ(cover(t, 0.5f, 5.5f), 1);
    EXPECT_EQ(cover(t, 5.5f, 5.5f), 0);   // the inside is the fill's
    // The top band runs from -0.5 to 1.5, so -1 lies outside it.
    EXPECT_EQ(cover(t, 5.5f, -1.0f), 0);  // beyond the band
    // Corners are filled by the overlapping caps, merged into one layer.
    EXPECT_EQ(cover(t, 0.2f, 0.2f), 1);
    EXPECT_EQ(cover(t, 10.8f, 10.8f), 1);
    s->unref();
}

TEST_F(ShapeTest, OneSegmentOutlineIsABandWithHalfOctagonCaps) {
    std::vector<Vec2> poly;
    // The third argument is half the thickness. Each end gets five points of a half octagon, ten
    // in all, and all are shifted by (0.5, 0.5): the first is (0, 0) + (0, 1) + (0.5, 0.5) = (0.5,
    // 1.5). Points 2 and 7 are the tips of the two caps.
    Shape::segmentPolygon({0, 0}, {10, 0}, 1, &poly);
    ASSERT_EQ(poly.size(), 10u);
    EXPECT_NEAR(poly[0].x, 0.5f, 1e-5);
    EXPECT_NEAR(poly[0].y, 1.5f, 1e-5);
    EXPECT_NEAR(poly[2].x, -0.5f, 1e-5);
    EXPECT_NEAR(poly[2].y, 0.5f, 1e-5);
    EXPECT_NEAR(poly[7].x, 11.5f, 1e-5);
    EXPECT_NEAR(poly[7].y, 0.5f, 1e-5);
    // A zero-length segment points along x.
    std::vector<Vec2> dot;
    Shape::segmentPolygon({3, 3}, {3, 3}, 2, &dot);
    // With the direction taken as x, the first point lies 2 along y from (3, 3), plus the shift:
    // (3.5, 5.5).
    EXPECT_NEAR(dot[0].x, 3.5f, 1e-5);
    EXPECT_NEAR(dot[0].y, 5.5f, 1e-5);

    Shape* s = new Shape(nullptr);
    s->setLineStyle(2, 0xffffff, 1);
    s->moveTo(0, 0);
    s->lineTo(10, 0);
    s->endPath();
    ASSERT_EQ(s->batchCount(), 1u);  // no fill style: the outline only
    EXPECT_TRUE(s->batch(0).plainColor);
    // 2hL for the band plus two half octagons of 4 * h^2 * sin(45) / 2 each.
    EXPECT_NEAR(area(triangles(s->batch(0))), 20 + 2 * 2 * std::sqrt(0.5), 1e-3);
    expectBox(bounds(*s), {-1, -1, 11, 1});
    s->unref();
}

// Points in `filled` must be covered by exactly one triangle and points in `empty` by none, so the
// case also catches triangles that overlap.
struct WindingCase {
    const char* name;
    Contours contours;
    int rule;
    double area;                    // < 0: not checked
    std::vector<Vec2> filled, empty;
};

// GoogleTest finds this overload and prints the case's name instead of its raw bytes.
void PrintTo(const WindingCase& c, std::ostream* os) { *os << c.name; }

std::vector<Vec2> star() {
    // A pentagram drawn in one stroke: its centre has winding number 2.
    std::vector<Vec2> p;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees from the top point (50, 10) visit every second corner of a
        // pentagon, which makes the stroke cross itself.
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        p.push_back({(float)(50 + 40 * std::cos(a)), (float)(50 + 40 * std::sin(a))});
    }
    return p;
}

// The areas follow from the squares. The U is 30 * 30 - 10 * 20 = 700, and a hole leaves 900 - 100
// = 800. The overlapping squares share 5 * 5 = 25, which even-odd drops from both (200 - 50 = 150)
// and non-zero counts once (200 - 25 = 175). The bow tie's two lobes of 25 turn opposite ways, yet
// both windings differ from zero, so both are filled.
const WindingCase kWinding[] = {
    {"convex", {square(0, 0, 10)}, Shape::EVEN_ODD, 100, {{5, 5}}, {{11, 5}}},
    {"concave U",
     {{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}}},
     Shape::EVEN_ODD, 700, {{5, 25}, {25, 25}, {15, 5}}, {{15, 20}}},
    {"star even-odd", {star()}, Shape::EVEN_ODD, -1, {{50, 15}}, {{50, 50}}},
    {"star non-zero", {star()}, Shape::NON_ZERO, -1, {{50, 15}, {50, 50}}, {}},
    {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, Shape::NON_ZERO, 50, {{2, 5}, {8, 5}},
     {{5, 2}, {5, 8}}},
    {"hole, opposite turn, even-odd", {square(0, 0, 30), square(10, 10, 10, false)},
     Shape::EVEN_ODD, 800, {{5, 5}}, {{15, 15}}},
    {"hole, opposite turn, non-zero", {square(0, 0, 30), square(10, 10, 10, false)},
     Shape::NON_ZERO, 800, {{5, 5}}, {{15, 15}}},
    {"inner same turn, even-odd", {square(0, 0, 30), square(10, 10, 10)}, Shape::EVEN_ODD, 800,
     {{5, 5}}, {{15, 15}}},
    {"inner same turn, non-zero", {square(0, 0, 30), square(10, 10, 10)}, Shape::NON_ZERO, 900,
     {{5, 5}, {15, 15}}, {}},
    {"overlapping loops, even-odd", {square(0, 0, 10), square(5, 5, 10)}, Shape::EVEN_ODD, 150,
     {{2, 2}, {12, 12}}, {{7, 7}}},
    {"overlapping loops, non-zero", {square(0, 0, 10), square(5, 5, 10)}, Shape::NON_ZERO, 175,
     {{2, 2}, {12, 12}, {7, 7}}, {}},
};

class WindingTest : public RecordingTest, public ::testing::WithParamInterface<WindingCase> {};

TEST_P(WindingTest, FillCoversWhatTheRuleSays) {
    const WindingCase& c = GetParam();
    Shape* s = new Shape(nullptr);
    s->setSolidFillStyle(0xffffff, 1);
    // The rule has to be given before the contours are added, since beginPath drops paths not yet
    // ended. All contours go into one endPath so that they are filled together.
    s->beginPath(c.rule);
    for (const std::vector<Vec2>& contour : c.contours) addPath(s, contour);
    s->endPath();
    ASSERT_EQ(s->batchCount(), 1u);
    const std::vector<Vec2> t = triangles(s->batch(0));
    if (c.area >= 0) {
        EXPECT_NEAR(area(t), c.area, 1e-3);
    }
    for (const Vec2& p : c.filled) EXPECT_EQ(cover(t, p.x, p.y), 1) << p.x << "," << p.y;
    for (const Vec2& p : c.empty) EXPECT_EQ(cover(t, p.x, p.y), 0) << p.x << "," << p.y;
    s->unref();
}

INSTANTIATE_TEST_SUITE_P(Rules, WindingTest, ::testing::ValuesIn(kWinding),
                         [](const ::testing::TestParamInfo<WindingCase>& info) {
                             std::string n;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "concave U" becomes "concave_U". Names in kWinding must
                             // still differ after this replacement.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

TEST_F(ShapeTest, PathRulesForNaNMissingPointsAndClose) {
    Shape* s = new Shape(nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s->moveTo(nan, 1);
    EXPECT_TRUE(s->paths().empty());
    s->lineTo(4, 5);  // no current point: a subpath holding the point twice
    ASSERT_EQ(s->paths().size(), 1u);
    EXPECT_EQ(s->paths()[0].size(), 2u);
    // A NaN point is skipped without ending the subpath, so the next lineTo carries on from (4,
    // 5).
    s->lineTo(1, nan);
    EXPECT_EQ(s->paths()[0].size(), 2u);
    s->lineTo(8, 5);
    s->lineTo(8, 9);
    s->closePath();  // appends the first point, then starts a subpath there
    ASSERT_EQ(s->paths().size(), 2u);
    // (4,5) twice, (8,5), (8,9) and the closing (4,5).
    EXPECT_EQ(s->paths()[0].size(), 5u);
    EXPECT_FLOAT_EQ(s->paths()[0].back().x, 4);
    EXPECT_EQ(s->paths()[1].size(), 1u);
    s->beginPath(Shape::NON_ZERO);  // drops the paths not yet ended
    EXPECT_TRUE(s->paths().empty());
    EXPECT_EQ(s->windingRule(), Shape::NON_ZERO);

    // A one-point subpath with a thick line yields nothing and leaves the bounds.
    s->setLineStyle(5, 0xffffff, 1);
    s->moveTo(3, 3);
    s->endPath();
    EXPECT_EQ(s->batchCount(), 0u);
    // These are the bounds of a shape with no content, so the thick line has not widened them.
    expectBox(bounds(*s), {1e30f, 1e30f, -1e30f, -1e30f});

    // Negative (and NaN) thickness becomes 0; clear keeps the winding rule.
    s->setLineStyle(-3, 0, 1);
    EXPECT_EQ(s->lineThickness(), 0);
    s->setLineStyle(nan, 0, 1);
    EXPECT_EQ(s->lineThickness(), 0);
    s->clear();
    EXPECT_EQ(s->windingRule(), Shape::NON_ZERO);
    s->unref();
}

TEST_F(ShapeTest, ClosedTriangleOutlineHasCappedJoints) {
    Shape* s = new Shape(nullptr);
    s->setLineStyle(4, 0xff0000, 1);
    s->moveTo(0, 0);
    s->lineTo(40, 0);
    s->lineTo(0, 40);
    s->closePath();
    s->endPath();
    ASSERT_EQ(s->batchCount(), 1u);  // the trailing one-point subpath is dropped
    const std::vector<Vec2> t = triangles(s->batch(0));
    // The first corner is drawn at (0.5, 0.5), and this point is 1.3 away from it on both axes.
    // Neither the horizontal nor the vertical band reaches past its end, so only the caps cover
    // it.
    EXPECT_EQ(cover(t, -0.8f, -0.8f), 1);  // the corner at the first point is closed
    EXPECT_EQ(cover(t, 20.5f, 20.5f), 1);  // the closing segment's band
    EXPECT_EQ(cover(t, 10, 10), 0);
    s->unref();
}

TEST_F(ShapeTest, TextureFillMapsThroughTheInverseMatrix) {
    PixelTexture* texture = new PixelTexture(3, 5);  // on a 4 x 8 GPU texture
    ASSERT_NE(texture->data, nullptr);
    // Each side goes up to a power of two: 3 to 4 and 5 to 8. Texture coordinates are divided by
    // these sizes, not by the image's.
    ASSERT_EQ(texture->data->allocatedWidth, 4);
    ASSERT_EQ(texture->data->allocatedHeight, 8);
    Shape* s = new Shape(nullptr);
    s->setTextureFillStyle(texture, nullptr);
    EXPECT_EQ(texture->refCount(), 2);
    addPath(s, {{0, 0}, {3, 0}, {3, 5}, {0, 5}});
    s->endPath();
    ASSERT_EQ(s->batchCount(), 1u);
    const GraphicsBatch& b = s->batch(0);
    EXPECT_EQ(b.texture, texture->data);
    // A texture fill has no tint, so it counts as plain colour.
    EXPECT_TRUE(b.plainColor);
    ASSERT_EQ(b.textureCoordinates.size(), b.vertices.size());
    for (size_t i = 0; i < b.vertices.size(); ++i) {
        EXPECT_FLOAT_EQ(b.textureCoordinates[i].x, b.vertices[i].x / 4);
        EXPECT_FLOAT_EQ(b.textureCoordinates[i].y, b.vertices[i].y / 8);
    }

    // A matrix moving the texture by (10, 20) and scaling it by 2.
    float e[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    // In this flat layout the translation sits in elements 12 and 13.
    const Matrix4x4 m(e, Matrix4x4::FLAT);
    s->setTextureFillStyle(texture, &m);
    EXPECT_EQ(texture->refCount(), 3);  // every call holds one until clear
    addPath(s, {{10, 20}, {16, 20}, {16, 30}, {10, 30}});
    s->endPath();
    ASSERT_EQ(s->batchCount(), 2u);
    const GraphicsBatch& moved = s->batch(1);
    for (size_t i = 0; i < moved.vertices.size(); ++i) {
        // Goes back through the matrix, then to texture units. The corner (16, 30) gives (16 - 10)
        // / 2 / 4 = 0.75 and (30 - 20) / 2 / 8 = 0.625, the image's own far corner at 3/4 and 5/8.
        EXPECT_FLOAT_EQ(moved.textureCoordinates[i].x, (moved.vertices[i].x - 10) / 2 / 4);
        EXPECT_FLOAT_EQ(moved.textureCoordinates[i].y, (moved.vertices[i].y - 20) / 2 / 8);
    }
    // Another fill style keeps the references; clear drops them.
    s->setSolidFillStyle(0, 1);
    EXPECT_EQ(texture->refCount(), 3);
    s->clear();
    EXPECT_EQ(texture->refCount(), 1);
    EXPECT_EQ(s->textureCount(), 0u);
    // A texture without an image fills nothing (rather than white).
    TextureBase* empty = new TextureBase(nullptr);
    s->setTextureFillStyle(empty, nullptr);
    addPath(s, square(0, 0, 10));
    s->endPath();
    EXPECT_EQ(s->batchCount(), 0u);
    s->clear();
    empty->unref();

    s->setTextureFillStyle(texture, nullptr);
    s->unref();  // the destructor releases too
    EXPECT_EQ(texture->refCount(), 1);
    texture->unref();
}

TEST_F(ShapeTest, BatchesAccumulateAndDrawInOrder) {
    Shape* s = new Shape(nullptr);
    s->setSolidFillStyle(0xff0000, 1);
    addPath(s, square(0, 0, 10));
    s->endPath();
    s->setSolidFillStyle(0x0000ff, 0.5f);
    s->setLineStyle(1, 0x00ff00, 1);
    addPath(s, square(20, 0, 10));
    s->endPath();
    // The first square's fill, the second's fill, then the second's outline.
    ASSERT_EQ(s->batchCount(), 3u);
    // Only the second square has a line, so its half thickness of 0.5 moves the top, right and
    // bottom; the left stays at the first square's 0.
    expectBox(bounds(*s), {0, -0.5f, 30.5f, 10.5f});

    engine->clear();
    s->draw(Matrix4x4(), 0, 0, 100, 100);
    ASSERT_EQ(engine->draws.size(), 3u);
    // Colours reach the engine premultiplied: blue at alpha 0.5 arrives as 0.5 in both blue and
    // alpha.
    const float expected[3][4] = {{1, 0, 0, 1}, {0, 0, 0.5f, 0.5f}, {0, 1, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->draws[i].program, ShaderProgram::FlatColorProgram);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(engine->draws[i].color[k], expected[i][k]);
    }
    const std::vector<float> first = engine->draws[0].positions();
    // The second square starts at x = 20, so values up to 10 show that the first one was drawn
    // first.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_LE(first[i], 10.0f);

    s->clear();
    engine->clear();
    s->draw(Matrix4x4(), 0, 0, 100, 100);
    EXPECT_TRUE(engine->draws.empty());
    s->unref();
}

TEST_F(ShapeTest, LargeFillsSplitIntoBatchesOf16BitIndices) {
    Shape* s = new Shape(nullptr);
    s->setSolidFillStyle(0xffffff, 1);
    const int n = 30000;  // a convex polygon: n - 2 triangles
    s->moveTo(1000, 0);
    for (int i = 1; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        s->lineTo((float)(1000 * std::cos(a)), (float)(1000 * std::sin(a)));
    }
    s->endPath();
    // 29998 triangles need 89994 vertices. A batch holds at most 65535, which is 21845 whole
    // triangles, so two batches are enough.
    ASSERT_EQ(s->batchCount(), 2u);
    size_t vertices = 0;
    double total = 0;
    for (size_t i = 0; i < s->batchCount(); ++i) {
        const GraphicsBatch& b = s->batch(i);
        EXPECT_LE(b.vertices.size(), 65535u);
        EXPECT_EQ(b.vertices.size() % 3, 0u);
        EXPECT_EQ(b.indices.size(), b.vertices.size());
        // Indices start again from 0 in each batch; otherwise those of the second would not fit in
        // 16 bits.
        EXPECT_EQ(b.indices.data.back(), b.vertices.size() - 1);
        vertices += b.vertices.size();
        total += area(triangles(b));
    }
    EXPECT_EQ(vertices, 3u * (n - 2));
    // The polygon nearly fills a circle of radius 1000, so its area is compared with pi * 1e6 to
    // within 0.1 percent.
    EXPECT_NEAR(total, M_PI * 1e6, 1e-3 * M_PI * 1e6);
    s->unref();
}

TEST_F(ShapeTest, InfiniteCoordinatesLeaveTheirContourOut) {
    Shape* s = new Shape(nullptr);
    s->setSolidFillStyle(0xffffff, 1);
    s->setLineStyle(1, 0xffffff, 1);
    const float inf = std::numeric_limits<float>::infinity();
    s->moveTo(0, 0);
    // One infinite point is enough to leave the whole contour out, including its finite points.
    s->lineTo(inf, 0);
    s->lineTo(0, 10);
    addPath(s, square(20, 20, 10));
    s->endPath();
    // The fill keeps the finite square; the bad subpath has no outline.
    ASSERT_EQ(s->batchCount(), 2u);
    // Just the 10 by 10 square: nothing of the first contour may add to the area.
    EXPECT_NEAR(area(triangles(s->batch(0))), 100, 1e-3);
    s->unref();
}

}  // namespace
