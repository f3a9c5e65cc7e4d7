// Meshes through the recording engine: arrays and their growth, bounds from
// the indexed vertices, baked colour bytes, texture scales, program choice,
// generic attributes, depth testing and reads kept inside the arrays.
#include "2dsg/gmesh.h"
#include "2dsg/sprite.h"
#include "shapetest.h"

using namespace shapetest;

namespace {

struct Box {
    float minX, minY, maxX, maxY;
};

// A mesh without usable indices gives an inverted box, with min greater than max.
Box bounds(const GMesh& m) {
    Box b;
    m.getContentBounds(&b.minX, &b.minY, &b.maxX, &b.maxY);
    return b;
}

// Keeps what a test creates until TearDown, which drops the objects first, then the programs, and
// only then runs the base class's TearDown. A test therefore doesn't unref what it passed to
// own().
class MeshTest : public RecordingTest {
protected:
    void TearDown() override {
        for (GReferenced* o : owned) o->unref();
        owned.clear();
        for (ShaderProgram* p : programs) p->release();
        programs.clear();
        RecordingTest::TearDown();
    }
    template <class T>
    T* own(T* o) {
        owned.push_back(o);
        return o;
    }
    // A right triangle with legs of 10. It has no indices yet, so it has empty bounds until the
    // test adds them.
    GMesh* triangle(bool is3d = false) {
        GMesh* m = own(new GMesh(nullptr, is3d));
        m->setVertex(0, 0, 0);
        m->setVertex(1, 10, 0);
        m->setVertex(2, 0, 10);
        return m;
    }
    // Returns the last draw recorded, or null if nothing was drawn. The pointer leads into
    // engine->draws, which the next call clears, so fetch it anew after each draw.
    const RecordingShaderEngine::DrawRecord* drawOnce(Sprite* s) {
        engine->clear();
        s->draw(Matrix4x4(), 0, 0, 100, 100);
        return engine->draws.empty() ? nullptr : &engine->draws.back();
    }
    // A project's program with attributes 0..7 (the built-in ones have three).
    ShaderProgram* eightAttributes() {
        // Both tables end with an entry whose name is null.
        static const ShaderProgram::ConstantDesc constants[] = {
            {"vMatrix", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
            {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr}};
        static const ShaderProgram::DataDesc attributes[] = {
            {"a0", ShaderProgram::DFLOAT, 2, 0, 0}, {"a1", ShaderProgram::DUBYTE, 4, 1, 0},
            {"a2", ShaderProgram::DFLOAT, 2, 2, 0}, {"a3", ShaderProgram::DFLOAT, 2, 3, 0},
            {"a4", ShaderProgram::DFLOAT, 1, 4, 0}, {"a5", ShaderProgram::DFLOAT, 1, 5, 0},
            {"a6", ShaderProgram::DFLOAT, 1, 6, 0}, {"a7", ShaderProgram::DUBYTE, 1, 7, 0},
            {nullptr, ShaderProgram::DFLOAT, 0, 0, 0}};
        ShaderProgram* p = engine->createProgram("mine", "mine", 0, constants, attributes);
        programs.push_back(p);
        return p;
    }
    std::vector<GReferenced*> owned;
    std::vector<ShaderProgram*> programs;
};

TEST_F(MeshTest, BoundsComeFromIndexedVerticesOnly) {
    GMesh* m = triangle();
    Box b = bounds(*m);
    EXPECT_GT(b.minX, b.maxX);  // no indices: empty
    m->setIndex(0, 0);
    m->setIndex(1, 1);
    m->setIndex(2, 2);
    b = bounds(*m);
    EXPECT_FLOAT_EQ(b.minX, 0);
    EXPECT_FLOAT_EQ(b.minY, 0);
    EXPECT_FLOAT_EQ(b.maxX, 10);
    EXPECT_FLOAT_EQ(b.maxY, 10);
    // This grows the array to 8 vertices. The new ones between, 3 to 6, are zeros and have no
    // index either.
    m->setVertex(7, 500, 500);  // named by no index
    EXPECT_FLOAT_EQ(bounds(*m).maxX, 10);
    m->setIndex(3, 9000);  // names no vertex: left out, not read
    EXPECT_FLOAT_EQ(bounds(*m).maxX, 10);
    m->clearIndexArray();
    EXPECT_GT(bounds(*m).minX, bounds(*m).maxX);
}

TEST_F(MeshTest, ArraysGrowToTheElementSetAndResizeWithZeros) {
    GMesh* m = own(new GMesh(nullptr, false));
    // Setting element 4 of an empty array makes it 5 long, with elements 0 to 3 filled with zeros.
    m->setVertex(4, 3, 4, 99);  // a 2D mesh ignores z
    EXPECT_EQ(m->getVertexArraySize(), 5);
    for (int i = 0; i < 4; ++i) {
        float x = -1, y = -1;
        m->getVertex(i, &x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    // z starts at -1 so that the 0 expected below must have been written by getVertex.
    float x, y, z = -1;
    m->getVertex(4, &x, &y, &z);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(z, 0);

    GMesh* d3 = own(new GMesh(nullptr, true));
    d3->setVertex(1, 1, 2, 3);
    EXPECT_EQ(d3->getVertexArraySize(), 2);
    d3->getVertex(1, &x, &y, &z);
    EXPECT_EQ(z, 3);

    m->resizeColorArray(3);
    EXPECT_EQ(m->getColorArraySize(), 3);
    // Three colours of four bytes each.
    EXPECT_EQ(m->colorBytes(), std::vector<unsigned char>(12, 0));
    m->clearColorArray();
    m->setColor(0, 0x00ff00, 1);
    EXPECT_EQ(m->getColorArraySize(), 1);

    m->resizeTextureCoordinateArray(2);
    EXPECT_EQ(m->getTextureCoordinateArraySize(), 2);
    m->resizeIndexArray(4);
    EXPECT_EQ(m->getIndexArraySize(), 4);
    m->resizeVertexArray(-3);  // a negative size is an empty array
    EXPECT_EQ(m->getVertexArraySize(), 0);
    m->setVertex(-1, 1, 1);  // below the array: ignored
    m->setIndex(-2, 1);
    m->setColor(-1, 0, 1);
    m->setTextureCoordinate(-1, 0, 1);
    EXPECT_EQ(m->getVertexArraySize(), 0);
    EXPECT_EQ(m->getIndexArraySize(), 4);

    const float v[] = {1, 2, 3, 4, 5};
    // The count is in floats, not vertices: 4 floats make 2 vertices in a 2D mesh, and the fifth
    // value is not taken.
    m->setVertexArray(v, 4);
    EXPECT_EQ(m->getVertexArraySize(), 2);
    const unsigned short idx[] = {1, 0};
    m->setIndexArray(idx, 2);
    unsigned short got;
    m->getIndex(0, &got);
    EXPECT_EQ(got, 1);
}

TEST_F(MeshTest, ColourBytesArePremultipliedAndClampedButKeptAsSet) {
    GMesh* m = own(new GMesh(nullptr, false));
    m->setColor(0, 0xff0000, 0.5f);
    m->setColor(1, 0x8040ff, 2);
    // Products are cut off, not rounded: 255 * 0.5 = 127.5 becomes 127. The second alpha of 2 is
    // clamped to 1, so 0x80, 0x40 and 0xff stay 128, 64 and 255.
    EXPECT_EQ(m->colorBytes(), (std::vector<unsigned char>{127, 0, 0, 127, 128, 64, 255, 255}));
    unsigned int color;
    float alpha;
    m->getColor(1, &color, &alpha);
    EXPECT_EQ(color, 0x8040ffu);
    // Clamping touches only the baked bytes; the getter still returns the alpha of 2 that was set.
    EXPECT_EQ(alpha, 2);

    const unsigned int colors[] = {0x0000ff, 0xffffff};
    const float alphas[] = {1, -1};
    m->setColorArray(colors, alphas, 2);
    // The alpha of -1 is clamped to 0, and premultiplying by it turns white into four zero bytes.
    EXPECT_EQ(m->colorBytes(), (std::vector<unsigned char>{0, 0, 255, 255, 0, 0, 0, 0}));
}

TEST_F(MeshTest, DrawColourIsBakedOnceAndAgainOnlyWhenItChanges) {
    Sprite* parent = own(new Sprite(nullptr));
    GMesh* m = triangle();
    parent->addChild(m);
    for (int i = 0; i < 3; ++i) m->setIndex(i, i);
    for (int i = 0; i < 3; ++i) m->setColor(i, 0xffffff, 1);
    parent->setAlpha(0.5f);
    const RecordingShaderEngine::DrawRecord* d = drawOnce(parent);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->program, ShaderProgram::VertexColorProgram);
    // Three setColor calls and one draw cost a single rebuild, so the baking waits until the bytes
    // are needed.
    EXPECT_EQ(m->colorRebuilds(), 1);
    // The parent's alpha is baked into the mesh's own bytes: white at 0.5 gives 127 in the colour
    // and in the alpha.
    EXPECT_EQ(m->colorBytes()[0], 127);
    EXPECT_EQ(m->colorBytes()[3], 127);
    const RecordingShaderEngine::Attribute* colors = d->attribute(1);
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->type, ShaderProgram::DUBYTE);
    EXPECT_EQ(colors->mult, 4);
    EXPECT_EQ(colors->count, 3);
    EXPECT_TRUE(colors->modified);

    d = drawOnce(parent);
    // With the same alpha the bytes are kept, and the modified flags stay false for colours,
    // positions and indices alike.
    EXPECT_EQ(m->colorRebuilds(), 1);
    ASSERT_NE(d->attribute(1), nullptr);
    EXPECT_FALSE(d->attribute(1)->modified);
    EXPECT_FALSE(d->attribute(0)->modified);
    EXPECT_FALSE(d->indicesModified);

    parent->setAlpha(0.25f);
    drawOnce(parent);
    EXPECT_EQ(m->colorRebuilds(), 2);
    // 255 * 0.25 = 63.75, cut off to 63. The rebuild starts from the colours as set; starting from
    // the bytes baked before would give 31.
    EXPECT_EQ(m->colorBytes()[3], 63);
    parent->removeChild(m);
}

TEST_F(MeshTest, ProgramFollowsWhatTheMeshHolds) {
    PixelTexture* texture = own(new PixelTexture(4, 4));
    GMesh* m = triangle();
    for (int i = 0; i < 3; ++i) m->setIndex(i, i);
    const RecordingShaderEngine::DrawRecord* d = drawOnce(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->program, ShaderProgram::FlatColorProgram);
    EXPECT_EQ(d->primitive, ShaderProgram::Triangles);
    EXPECT_EQ(d->count, 3);
    // A 2D mesh sends two floats per vertex.
    EXPECT_EQ(d->positions(), (std::vector<float>{0, 0, 10, 0, 0, 10}));

    m->setTexture(texture);
    EXPECT_EQ(drawOnce(m)->program, ShaderProgram::FlatColorProgram);  // no coordinates yet
    for (int i = 0; i < 3; ++i) m->setTextureCoordinate(i, 4.0f * i, 2);
    d = drawOnce(m);
    EXPECT_EQ(d->program, ShaderProgram::TexturedProgram);
    EXPECT_EQ(d->textures[0], texture->data->getInternalTexture());
    // One colour is enough to choose a vertex colour program, although the mesh has three
    // vertices.
    m->setColor(0, 0xffffff, 1);
    EXPECT_EQ(drawOnce(m)->program, ShaderProgram::TexturedVertexColorProgram);
    // The texture coordinates are still set, but without a texture they no longer affect the
    // choice.
    m->clearTexture();
    EXPECT_EQ(drawOnce(m)->program, ShaderProgram::VertexColorProgram);

    m->setPrimitiveType(ShaderProgram::LineLoop);
    EXPECT_EQ(drawOnce(m)->primitive, ShaderProgram::LineLoop);
}

TEST_F(MeshTest, Slot0TextureScalesTheCoordinatesOtherSlotsDoNot) {
    PixelTexture* small = own(new PixelTexture(4, 4));     // scale 1/4
    PixelTexture* large = own(new PixelTexture(10, 10));   // on 16 x 16: 1/16
    GMesh* m = own(new GMesh(nullptr, false));
    m->setTextureCoordinate(0, 4, 2);
    // Without a texture in slot 0 the coordinates pass through unscaled.
    EXPECT_EQ(m->scaledTextureCoordinates(), (std::vector<float>{4, 2}));
    m->setTexture(small);
    // 4 / 4 = 1 and 2 / 4 = 0.5.
    EXPECT_EQ(m->scaledTextureCoordinates(), (std::vector<float>{1, 0.5f}));
    m->setTextureSlot(1, large);
    EXPECT_EQ(m->scaledTextureCoordinates(), (std::vector<float>{1, 0.5f}));
    m->setTexture(large);
    // The scale follows the allocated size of 16, not the image's 10: 4 / 16 = 0.25 and 2 / 16 =
    // 0.125. Replacing the texture rescales coordinates that were set earlier.
    EXPECT_EQ(m->scaledTextureCoordinates(), (std::vector<float>{0.25f, 0.125f}));
    float u, v;
    m->getTextureCoordinate(0, &u, &v);
    EXPECT_EQ(u, 4);  // as set
    const float tc[] = {16, 8, 0, 0, 7};
    // Again a count of floats: two pairs are taken and the trailing 7 is left. 16 / 16 = 1 and 8 /
    // 16 = 0.5.
    m->setTextureCoordinateArray(tc, 4);
    EXPECT_EQ(m->scaledTextureCoordinates(), (std::vector<float>{1, 0.5f, 0, 0}));

    // The test's own reference plus one for each slot that holds the texture.
    EXPECT_EQ(large->refCount(), 3);  // slots 0 and 1
    m->setTextureSlot(8, small);  // no such slot: ignored
    m->setTextureSlot(-1, small);
    // Only the test's reference is left: slot 0 gave its own up when the large texture replaced
    // this one, and the two bad slot numbers took none.
    EXPECT_EQ(small->refCount(), 1);
    m->clearTexture();
    // Only slot 0 is emptied; slot 1 keeps its reference and is checked in the draw below.
    EXPECT_EQ(large->refCount(), 2);

    // Other slots are bound to their units at draw time.
    m->setVertex(0, 0, 0);
    m->setIndex(0, 0);
    const RecordingShaderEngine::DrawRecord* d = drawOnce(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textures[1], large->data->getInternalTexture());
}

TEST_F(MeshTest, GenericArraysGoToAttributes3To7) {
    GMesh* m = triangle();
    ShaderProgram* program = eightAttributes();
    m->setShader(program);
    for (int i = 0; i < 3; ++i) m->setIndex(i, i);
    const float f[] = {1, 2, 3, 4, 5, 6};
    m->setGenericArray(3, f, ShaderProgram::DFLOAT, 2, 3);
    const unsigned char b[] = {7, 8, 9};
    m->setGenericArray(7, b, ShaderProgram::DUBYTE, 1, 3);
    m->setGenericArray(2, f, ShaderProgram::DFLOAT, 2, 3);  // not a generic slot
    m->setGenericArray(8, f, ShaderProgram::DFLOAT, 2, 3);
    const RecordingShaderEngine::DrawRecord* d = drawOnce(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->program, program);  // the sprite's own program wins
    // The mesh has no texture coordinates either, so attribute 2 would be present only if the call
    // for slot 2 had been accepted.
    EXPECT_EQ(d->attribute(2), nullptr);
    ASSERT_NE(d->attribute(3), nullptr);
    EXPECT_EQ(d->attribute(3)->floats(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    ASSERT_NE(d->attribute(7), nullptr);
    EXPECT_EQ(d->attribute(7)->type, ShaderProgram::DUBYTE);
    EXPECT_EQ(d->attribute(7)->bytes, (std::vector<uint8_t>{7, 8, 9}));
    m->setGenericArray(3, nullptr, ShaderProgram::DFLOAT, 2, 3);  // empties the slot
    EXPECT_EQ(drawOnce(m)->attribute(3), nullptr);
}

TEST_F(MeshTest, DrawsNeverReadPastTheArrays) {
    GMesh* m = triangle();
    // This program declares attributes 0 to 7, so the short colour, coordinate and generic arrays
    // below all take part in the draw.
    m->setShader(eightAttributes());
    for (int i = 0; i < 3; ++i) m->setIndex(i, i);
    m->setColor(0, 0xff0000, 1);        // one colour for three vertices
    m->setTextureCoordinate(0, 1, 1);  // one pair
    const float g[] = {5};
    m->setGenericArray(4, g, ShaderProgram::DFLOAT, 1, 1);
    const RecordingShaderEngine::DrawRecord* d = drawOnce(m);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->attribute(1), nullptr);
    ASSERT_NE(d->attribute(2), nullptr);
    ASSERT_NE(d->attribute(4), nullptr);
    // Short arrays are filled up to the vertex count with zeros: the first colour is kept and the
    // two missing ones are transparent black.
    EXPECT_EQ(d->attribute(1)->count, 3);
    EXPECT_EQ(d->attribute(1)->bytes,
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d->attribute(2)->count, 3);
    EXPECT_EQ(d->attribute(4)->floats(), (std::vector<float>{5, 0, 0}));

    m->setIndex(3, 3);  // names a vertex that does not exist
    // With three vertices, index 3 is out of range, and the whole draw is dropped rather than only
    // the bad index. Adding vertex 3 makes the same indices drawable again.
    EXPECT_EQ(drawOnce(m), nullptr);
    m->setVertex(3, 1, 1);
    EXPECT_NE(drawOnce(m), nullptr);
}

TEST_F(MeshTest, A3DMeshTestsDepthForItselfAndItsChildren) {
    GMesh* m = triangle(true);
    for (int i = 0; i < 3; ++i) m->setIndex(i, i);
    GMesh* child = triangle();
    for (int i = 0; i < 3; ++i) child->setIndex(i, i);
    m->addChild(child);
    engine->clear();
    m->draw(Matrix4x4(), 0, 0, 100, 100);
    ASSERT_EQ(engine->draws.size(), 2u);
    // Depth testing is switched on before the mesh's own draw and off after its children, so the
    // 2D child is drawn at the same nesting of 1.
    EXPECT_EQ(engine->draws[0].depthNesting, 1);
    EXPECT_EQ(engine->draws[1].depthNesting, 1);
    ASSERT_NE(engine->draws[0].attribute(0), nullptr);
    // A 3D mesh sends x, y and z for each vertex.
    EXPECT_EQ(engine->draws[0].attribute(0)->mult, 3);
    const std::vector<const RecordingShaderEngine::Call*> depth =
        engine->callsOf(RecordingShaderEngine::SetDepthTest);
    // One enable and one disable in all: the 2D child makes no calls of its own.
    ASSERT_EQ(depth.size(), 2u);
    EXPECT_EQ(depth[0]->i[0], 1);
    EXPECT_EQ(depth[1]->i[0], 0);
    EXPECT_EQ(engine->depthNesting(), 0);
    m->removeChild(child);

    // An empty 3D mesh still pairs its enable with a disable.
    GMesh* empty = own(new GMesh(nullptr, true));
    engine->clear();
    empty->draw(Matrix4x4(), 0, 0, 100, 100);
    EXPECT_EQ(engine->callsOf(RecordingShaderEngine::SetDepthTest).size(), 2u);
    EXPECT_EQ(engine->depthNesting(), 0);
}

}  // namespace
