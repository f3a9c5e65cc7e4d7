// The logic every back end shares, and the recording engine, without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "2dsg/render/recordingshaderengine.h"
#include "libs/platform/gtexture.h"

namespace {

// Checks the engine logic shared by the back ends through an engine that records calls and draws
// instead of rendering. The fixture gives each test a new engine, which is also the global
// ShaderEngine::engine, so only one can exist at a time. Tests set matrices, colour, clips or
// program data through it, then read the results from its getters, its call and draw records, or
// the constants a program holds. The built-in programs such as FlatColorProgram live only as long
// as the engine, so tests use them without releasing them, but release the programs they create
// themselves.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A leftover engine would make the creation below return null, so this stops the test
        // early. GoogleTest still runs TearDown after a fatal failure here, which deletes the
        // leftover before the next test.
        ASSERT_EQ(ShaderEngine::engine, nullptr);
        engine = createRecordingShaderEngine();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override { deleteShaderEngine(); }

    // Scene y down on an H-pixel framebuffer with y up.
    void sceneView(float h) {
        // Matrix operations take effect in call order: the flip comes first and the shift is
        // applied to its result, so y becomes h - y. With h = 100, scene y 10 maps to 90. Swapping
        // the two calls would give -y - h instead.
        Matrix4x4 view;
        view.scale(1, -1, 1);
        view.translate(0, h, 0);
        engine->setView(view);
    }

    // Borrowed pointer to the global engine. It is freed through deleteShaderEngine(), so a test
    // must not delete it, and one that deletes the engine early has to assign a new one here.
    RecordingShaderEngine* engine = nullptr;
};

// Matrices are stored by column, so x ends up in m[12] and y in m[13], the elements the tests
// below read back.
Matrix4x4 translation(float x, float y) {
    Matrix4x4 m;
    m.translate(x, y, 0);
    return m;
}

}  // namespace

TEST_F(RecordingTest, CreateAndDeleteHandTheEngineToTheTextureStore) {
    EXPECT_EQ(ShaderEngine::engine, engine);
    EXPECT_EQ(gtexture_get_engine(), engine);
    EXPECT_EQ(createRecordingShaderEngine(), nullptr);  // one exists
    createShaderEngine(320, 480);                     // likewise: nothing happens
    EXPECT_EQ(ShaderEngine::engine, engine);
    EXPECT_NE(ShaderProgram::FlatColorProgram, nullptr);
    deleteShaderEngine();
    EXPECT_EQ(ShaderEngine::engine, nullptr);
    EXPECT_EQ(gtexture_get_engine(), nullptr);
    EXPECT_EQ(ShaderProgram::TexturedProgram, nullptr);
    deleteShaderEngine();  // none: nothing
    // The member still points at the deleted engine, so it is replaced. This also shows that
    // creation works again after deletion, and TearDown frees the new one.
    engine = createRecordingShaderEngine();
}

// The matrices are set to non-identity values first, with the model last so that the combined
// matrix changes too (m[12] becomes 1 + 5 = 6). reset() therefore has to bring the combined matrix
// back as well as its sources.
TEST_F(RecordingTest, ResetRestoresColourAndIdentityMatrices) {
    engine->setProjection(translation(1, 2));
    engine->setView(translation(3, 4));
    engine->setModel(translation(5, 6));
    engine->setColor(0.1f, 0.2f, 0.3f, 0.4f);
    engine->reset();
    float r, g, b, a;
    engine->getColor(&r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 4.0f);
    for (const Matrix4x4* m : {&engine->getProjection(), &engine->getView(), &engine->getCombined()}) {
        EXPECT_EQ(m->kind, 0);
        EXPECT_EQ(std::memcmp(m->m, Matrix4x4().m, sizeof m->m), 0);
    }
    EXPECT_EQ(engine->getModel().kind, 0);
    // The colour goes through setColor, so back ends see it.
    ASSERT_FALSE(engine->callsOf(RecordingShaderEngine::SetColor).empty());
    EXPECT_EQ(engine->callsOf(RecordingShaderEngine::SetColor).back()->f[3], 1.0f);
}

// Only setModel recomputes the product: 10 + 1 = 11 in x, and 100 + 1 = 101 once the model is set
// again after the second projection. Callers must therefore set the projection before the model.
// The view takes no part in this product.
TEST_F(RecordingTest, CombinedIsProjectionTimesModelAndFollowsSetModelOnly) {
    engine->setProjection(translation(10, 0));
    engine->setModel(translation(1, 2));
    EXPECT_FLOAT_EQ(engine->getCombined().m[12], 11);
    EXPECT_FLOAT_EQ(engine->getCombined().m[13], 2);
    // A new projection leaves the combined matrix stale until the next setModel.
    engine->setProjection(translation(100, 0));
    EXPECT_FLOAT_EQ(engine->getCombined().m[12], 11);
    ShaderProgram* p = ShaderProgram::FlatColorProgram;
    const float v[6] = {0, 0, 1, 0, 0, 1};
    const unsigned short idx[3] = {0, 1, 2};
    p->setData(0, ShaderProgram::DFLOAT, 2, v, 3, true, nullptr);
    p->drawElements(ShaderProgram::Triangles, 3, ShaderProgram::DUSHORT, idx, true, nullptr);
    auto* rp = static_cast<RecordingShaderProgram*>(p);
    EXPECT_FLOAT_EQ(rp->constantFloats(0)[12], 11);  // SYS_WVP as fed at the draw
    // The same model value as before, yet the product is recomputed. An early exit for an
    // unchanged model would leave 11 here.
    engine->setModel(translation(1, 2));
    EXPECT_FLOAT_EQ(engine->getCombined().m[12], 101);
}

TEST_F(RecordingTest, ProjectionMatrices) {
    // Bottom is 480 and top is 0, which puts the origin at the top left. The y scale is 2 / (0 -
    // 480), hence negative, and y = 0 maps to +1 while y = 480 maps to -1.
    const Matrix4x4 o = engine->makeOrthoFrustum(0, 320, 480, 0, -1, 1);
    EXPECT_EQ(o.kind, 1);
    const float ortho[16] = {2.0f / 320, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(o.m[i], ortho[i]) << i;

    // With near 1 and far 3, the x scale is 2 * 1 / 4 = 0.5, m[10] is -(3 + 1) / (3 - 1) = -2 and
    // m[14] is -2 * 3 * 1 / 2 = -3. The -1 in m[11] makes w equal to -z.
    const Matrix4x4 f = engine->makeFrustum(-2, 2, -1, 1, 1, 3);
    EXPECT_EQ(f.kind, 3);
    const float frustum[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(f.m[i], frustum[i]) << i;
    // Neither sets anything.
    EXPECT_EQ(engine->getProjection().kind, 0);
}

// A clip rectangle is given in model coordinates, taken through model and view to framebuffer
// pixels, and cut down to the clip already on top of the stack.
TEST_F(RecordingTest, PushClipMapsThroughViewAndModelAndIntersects) {
    sceneView(100);
    struct Step {
        Matrix4x4 model;
        float x, y, w, h;
        ShaderEngine::ClipRect want;
    };
    Matrix4x4 scaled;
    scaled.scale(2, 2, 1);
    Matrix4x4 turned;  // a quarter turn: still the exact image
    turned.rotate(90, 0, 0, 1);
    turned.translate(50, 0, 0);
    // Order matters, since each step is intersected with the result of the one before. In the
    // second, the scaled model gives scene 20..60 on both axes, which is y 40..80 in the
    // framebuffer. Cut with x 10..30 and y 50..90, that leaves x 20..30 and y 50..80. In the last,
    // the origin is the larger of the two starts on each axis, and the negative extents become 0.
    const Step steps[] = {
        // Scene (10, 10)-(30, 50) on a y-up framebuffer of height 100.
        {Matrix4x4(), 10, 10, 20, 40, {10, 50, 20, 40}},
        // Inside it, partly overlapping: the overlap, edges inclusive.
        {scaled, 10, 10, 20, 20, {20, 50, 10, 30}},
        // Negative sizes are normalised by sorting the corners.
        {Matrix4x4(), 25, 40, -5, -5, {20, 60, 5, 5}},
        // No overlap: clips everything.
        {Matrix4x4(), 80, 80, 5, 5, {80, 60, 0, 0}},
    };
    for (const Step& s : steps) {
        engine->setModel(s.model);
        engine->pushClip(s.x, s.y, s.w, s.h);
        const ShaderEngine::ClipRect c = engine->clip();
        EXPECT_EQ(c.x, s.want.x);
        EXPECT_EQ(c.y, s.want.y);
        EXPECT_EQ(c.width, s.want.width);
        EXPECT_EQ(c.height, s.want.height);
        EXPECT_TRUE(engine->clipEnabled());
    }
    EXPECT_EQ(engine->getClipStack().size(), 4u);

    // Popping applies the one below, then turns clipping off; an empty pop does nothing.
    engine->popClip();
    EXPECT_EQ(engine->clip().width, 5);
    engine->popClip();
    engine->popClip();
    EXPECT_EQ(engine->clip().x, 10);
    EXPECT_EQ(engine->clip().height, 40);
    engine->popClip();
    EXPECT_FALSE(engine->clipEnabled());
    // A width of -1 stands for no clipping, which differs from a width of 0, where everything is
    // clipped.
    EXPECT_EQ(engine->clip().width, -1);
    const size_t calls = engine->calls.size();
    engine->popClip();
    EXPECT_EQ(engine->calls.size(), calls);

    engine->setModel(turned);
    // The quarter turn takes (x, y) to (-y, x), so x 0..10 and y 0..20 become x -20..0 and y
    // 0..10, and the shift by 50 gives x 30..50. The view then maps y 0..10 to 90..100.
    engine->pushClip(0, 0, 10, 20);  // scene x 30..50, y 0..10
    EXPECT_NEAR(engine->clip().x, 30, 1);  // single-precision cosine, then truncation
    EXPECT_EQ(engine->clip().y, 90);
    EXPECT_EQ(engine->clip().width, 20);
    EXPECT_EQ(engine->clip().height, 10);
    engine->popClip();
}

TEST_F(RecordingTest, ClipTruncatesTowardZeroAndSurvivesNonFiniteInput) {
    // The view is still the identity, so y isn't flipped. Position and size are truncated
    // separately: 2.5 gives 2, whereas truncating the edges 1.9 and 4.4 would give a width of 4 -
    // 1 = 3.
    engine->pushClip(1.9f, -1.9f, 2.5f, 2.5f);
    EXPECT_EQ(engine->clip().x, 1);
    EXPECT_EQ(engine->clip().y, -1);  // -1.9 truncated toward zero
    EXPECT_EQ(engine->clip().width, 2);
    EXPECT_EQ(engine->clip().height, 2);
    engine->popClip();
    engine->pushClip(NAN, 0, INFINITY, 1e30f);
    EXPECT_TRUE(engine->clipEnabled());
    engine->pushClip(0, 0, 10, 10);  // intersecting with a huge rectangle must not overflow
    // The values that come from NaN and infinity are left open. What has to hold is that the
    // intersection doesn't wrap round to a negative width, which would read as clipping being off.
    EXPECT_GE(engine->clip().width, 0);
    engine->popClip();
    engine->popClip();
}

// The engine finds each system constant by its role, not by its place in the table, so the table
// is deliberately shuffled. The indices used below are the table positions: 0 wit, 1 world, 2
// color, 3 wvp, 4 size. An entry with a null name ends each table.
TEST_F(RecordingTest, PrepareDrawFeedsSystemConstantsInOrder) {
    static const ShaderProgram::ConstantDesc constants[] = {
        {"wit", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WIT, true, 0, nullptr},
        {"world", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WORLD, true, 0, nullptr},
        {"color", ShaderProgram::CFLOAT4, 1, ShaderProgram::SYS_COLOR, false, 0, nullptr},
        {"wvp", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_WVP, true, 0, nullptr},
        {"size", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_PARTICLESIZE, true, 0, nullptr},
        {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
    };
    static const ShaderProgram::DataDesc attributes[] = {
        {"vVertex", ShaderProgram::DFLOAT, 2, 0, 0}, {nullptr, ShaderProgram::DFLOAT, 0, 0, 0}};
    auto* p = static_cast<RecordingShaderProgram*>(
        engine->createProgram("v", "f", 0, constants, attributes));
    Matrix4x4 model;
    // Scale first, then shift, so the shift isn't scaled: x becomes 2x + 3 and y becomes 4y + 5.
    // With the projection's shift, wvp[12] is 100 + 3 = 103. The inverse is x / 2 - 1.5 and y / 4
    // - 1.25, the source of the values checked in wit.
    model.scale(2, 4, 1);
    model.translate(3, 5, 0);
    engine->setProjection(translation(100, 0));
    engine->setModel(model);
    engine->setColor(0.5f, 0.25f, 0, 0.5f);
    engine->prepareDraw(p);

    const std::vector<float> wvp = p->constantFloats(3);
    EXPECT_FLOAT_EQ(wvp[12], 103);
    EXPECT_FLOAT_EQ(wvp[0], 2);
    EXPECT_EQ(p->constantFloats(2), (std::vector<float>{0.5f, 0.25f, 0, 0.5f}));
    EXPECT_FLOAT_EQ(p->constantFloats(1)[5], 4);
    // Transpose of the inverse: the inverse's translation lands in the bottom row.
    const std::vector<float> wit = p->constantFloats(0);
    EXPECT_FLOAT_EQ(wit[0], 0.5f);
    EXPECT_FLOAT_EQ(wit[5], 0.25f);
    EXPECT_FLOAT_EQ(wit[3], -1.5f);
    EXPECT_FLOAT_EQ(wit[7], -1.25f);
    EXPECT_FLOAT_EQ(wit[12], 0);
    // Not fed by the engine.
    EXPECT_EQ(p->constantFloats(4), std::vector<float>{0});
    // One upload each for wit, world, color and wvp; the particle size is left to the caller and
    // keeps its initial 0.
    EXPECT_EQ(p->constantUploads, 4);
    p->release();
}

// Duplicates resolve differently in the two lookups: by name the first entry wins, by system role
// the last one does. Both return -1 when nothing matches, and a null name or an out-of-range role
// is accepted as input.
TEST_F(RecordingTest, ConstantLookupAndSystemIndex) {
    static const ShaderProgram::ConstantDesc constants[] = {
        {"a", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_COLOR, false, 0, nullptr},
        {"b", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
        {"a", ShaderProgram::CFLOAT, 1, ShaderProgram::SYS_COLOR, false, 0, nullptr},
        // A system value out of range is no system constant (and writes nothing).
        {"c", ShaderProgram::CFLOAT, 1, (ShaderProgram::SystemConstant)40, false, 0, nullptr},
        {"d", ShaderProgram::CFLOAT, 1, (ShaderProgram::SystemConstant)-3, false, 0, nullptr},
        {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
    };
    ShaderProgram* p = engine->createProgram("v", "f", 0, constants, nullptr);
    EXPECT_EQ(p->getConstantByName("a"), 0);  // the first of two
    EXPECT_EQ(p->getConstantByName("b"), 1);
    EXPECT_EQ(p->getConstantByName("A"), -1);
    EXPECT_EQ(p->getConstantByName(nullptr), -1);
    EXPECT_EQ(p->getSystemConstant(ShaderProgram::SYS_COLOR), 2);  // the last one
    EXPECT_EQ(p->getSystemConstant(ShaderProgram::SYS_WVP), -1);
    EXPECT_EQ(p->getSystemConstant((ShaderProgram::SystemConstant)40), -1);
    EXPECT_EQ(p->getSystemConstant(ShaderProgram::SYS_NONE), -1);
    p->release();
}

// updateConstant returns true only when the stored value changes. False covers both an equal value
// and a refused call, so the result alone doesn't tell them apart.
TEST_F(RecordingTest, UpdateConstantComparesAndRefusesMismatchedCalls) {
    static const ShaderProgram::ConstantDesc constants[] = {
        {"f", ShaderProgram::CFLOAT, 2, ShaderProgram::SYS_NONE, false, 0, nullptr},
        {"m", ShaderProgram::CMATRIX, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
        {"none", (ShaderProgram::ConstantType)2, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
        {"t", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
        {"t2", ShaderProgram::CTEXTURE, 1, ShaderProgram::SYS_NONE, false, 0, nullptr},
        {nullptr, ShaderProgram::CFLOAT, 0, ShaderProgram::SYS_NONE, false, 0, nullptr},
    };
    auto* p = static_cast<RecordingShaderProgram*>(engine->createProgram("v", "f", 0, constants, nullptr));
    const float v[2] = {1, 2};
    EXPECT_TRUE(p->updateConstant(0, ShaderProgram::CFLOAT, 2, v));
    EXPECT_FALSE(p->updateConstant(0, ShaderProgram::CFLOAT, 2, v));  // equal: store unchanged
    EXPECT_EQ(p->constantFloats(0), (std::vector<float>{1, 2}));
    // Types without storage give false at once.
    EXPECT_FALSE(p->updateConstant(2, (ShaderProgram::ConstantType)2, 1, v));

    // More elements than declared are clamped; another element size is refused.
    float big[16 * 100];
    for (int i = 0; i < 1600; ++i) big[i] = 7;
    EXPECT_TRUE(p->updateConstant(0, ShaderProgram::CFLOAT, 100, big));
    EXPECT_EQ(p->constantFloats(0), (std::vector<float>{7, 7}));
    EXPECT_FALSE(p->updateConstant(0, ShaderProgram::CMATRIX, 100, big));
    EXPECT_FALSE(p->updateConstant(1, ShaderProgram::CFLOAT4, 1, big));
    EXPECT_FALSE(p->updateConstant(-1, ShaderProgram::CFLOAT, 1, v));
    // The table declares five constants, 0 to 4, so 5 is the first index past the end.
    EXPECT_FALSE(p->updateConstant(5, ShaderProgram::CFLOAT, 1, v));
    EXPECT_FALSE(p->updateConstant(0, ShaderProgram::CFLOAT, -4, v));

    // Texture constants hold their unit from the start, counted in declaration order.
    EXPECT_EQ(p->constantInts(3), std::vector<int>{0});
    EXPECT_EQ(p->constantInts(4), std::vector<int>{1});

    // setConstant: the first call always counts, equal values after it do not.
    const int before = p->constantUploads;
    const int unit = 1;
    p->setConstant(4, ShaderProgram::CTEXTURE, 1, &unit);
    p->setConstant(4, ShaderProgram::CTEXTURE, 1, &unit);
    const int unit3 = 3;
    p->setConstant(4, ShaderProgram::CTEXTURE, 1, &unit3);
    EXPECT_EQ(p->constantUploads, before + 2);
    p->release();
}

// A program starts with one reference, owned by its creator. retain() raises the count to 2, the
// first release() brings it to 1, and the second reaches 0 and deletes the object.
TEST_F(RecordingTest, ReleaseDeletesAtZero) {
    struct Counted : RecordingShaderProgram {
        Counted(RecordingShaderEngine* e, int* deleted)
            : RecordingShaderProgram(e, "v", "f", 0, nullptr, nullptr), deleted(deleted) {}
        ~Counted() override { ++*deleted; }
        // Points at a counter outside the object, so it can still be read after the object has
        // been deleted.
        int* deleted;
    };
    int deleted = 0;
    auto* p = new Counted(engine, &deleted);
    EXPECT_EQ(p->refCount(), 1);
    p->retain();
    p->release();
    EXPECT_EQ(deleted, 0);
    p->release();
    EXPECT_EQ(deleted, 1);
}

// A draw record is a snapshot of the state at the time of the draw. The clip is popped before the
// record is read, and the record must still show it.
TEST_F(RecordingTest, DrawsAreRecordedWithTheirStateAndData) {
    sceneView(480);
    engine->setProjection(engine->makeOrthoFrustum(0, 320, 480, 0, -1, 1));
    engine->setModel(translation(10, 20));
    engine->setColor(0.25f, 0.25f, 0.25f, 0.5f);
    engine->setBlendFunc(ShaderEngine::SRC_ALPHA, ShaderEngine::ONE);
    engine->pushClip(0, 0, 100, 50);
    ShaderTexture* tex = engine->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 2,
                                               2, nullptr, 0, 0);
    engine->bindTexture(0, tex);

    const float v[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const unsigned short idx[4] = {0, 1, 3, 2};
    ShaderBufferCache* vc = nullptr;
    ShaderBufferCache* ic = nullptr;
    ShaderProgram* p = ShaderProgram::TexturedProgram;
    // Passing a cache slot makes the engine create a buffer and store it there, and the attribute
    // is recorded as cached. The texture coordinates below pass null and are recorded as uncached.
    p->setData(0, ShaderProgram::DFLOAT, 2, v, 4, true, &vc);
    p->setData(2, ShaderProgram::DFLOAT, 2, uv, 4, true, nullptr);
    p->drawElements(ShaderProgram::TriangleStrip, 4, ShaderProgram::DUSHORT, idx, true, &ic);
    engine->popClip();

    ASSERT_EQ(engine->draws.size(), 1u);
    const auto& d = engine->draws[0];
    EXPECT_EQ(d.program, p);
    EXPECT_EQ(d.primitive, ShaderProgram::TriangleStrip);
    EXPECT_EQ(d.indices, (std::vector<unsigned>{0, 1, 3, 2}));
    // Positions are expanded in index order: 0, 1, 3, 2 picks (0, 0), (4, 0), (0, 4), (4, 4). The
    // attribute's own floats stay in vertex order, as the check on attribute 2 shows.
    EXPECT_EQ(d.positions(), (std::vector<float>{0, 0, 4, 0, 0, 4, 4, 4}));
    ASSERT_NE(d.attribute(2), nullptr);
    EXPECT_EQ(d.attribute(2)->floats(), std::vector<float>(uv, uv + 8));
    EXPECT_TRUE(d.attribute(0)->cached);
    EXPECT_FALSE(d.attribute(2)->cached);
    EXPECT_FLOAT_EQ(d.model.m[12], 10);
    EXPECT_FLOAT_EQ(d.color[3], 0.5f);
    EXPECT_EQ(d.blendSrc, ShaderEngine::SRC_ALPHA);
    EXPECT_EQ(d.blendDst, ShaderEngine::ONE);
    EXPECT_TRUE(d.clipped);
    // The model shifts the clip to scene y 20..70, and on the 480-pixel framebuffer that is
    // 410..460.
    EXPECT_EQ(d.clip.y, 410);
    EXPECT_EQ(d.textures[0], tex);
    EXPECT_EQ(d.target, nullptr);
    // Scene (10, 20) is at the top-left side of clip space.
    const std::vector<float> ndc = d.clipPositions();
    EXPECT_NEAR(ndc[0], 10.0f / 160 - 1, 1e-5);
    EXPECT_NEAR(ndc[1], 1 - 20.0f / 240, 1e-5);
    // The sequence of calls is kept in order.
    const auto draws = engine->callsOf(RecordingShaderEngine::Draw);
    ASSERT_EQ(draws.size(), 1u);
    // The last call comes from popClip(), so turning clipping off is recorded as a SetClip too.
    EXPECT_EQ(engine->calls.back().kind, RecordingShaderEngine::SetClip);
    engine->flush();
    EXPECT_EQ(engine->calls.back().kind, RecordingShaderEngine::Flush);
    // Cache slots are filled.
    ASSERT_NE(vc, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(static_cast<RecordingBufferCache*>(vc)->uploads, 1);
    // The caller owns the buffers placed in its slots and has to delete them.
    delete vc;
    delete ic;

    // Deleting a bound texture unbinds it.
    delete tex;
    EXPECT_EQ(engine->boundTexture(0), nullptr);
}

// With recordData off, the counters still advance while the call and draw lists stay empty.
TEST_F(RecordingTest, CountingModeRecordsNothing) {
    engine->recordData = false;
    // Makes the counters start from zero for the loop.
    engine->clear();
    const float v[6] = {0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        engine->setModel(translation((float)i, 0));
        ShaderProgram::FlatColorProgram->setData(0, ShaderProgram::DFLOAT, 2, v, 3, false, nullptr);
        ShaderProgram::FlatColorProgram->drawArrays(ShaderProgram::Triangles, 0, 3);
    }
    EXPECT_EQ(engine->drawCount, 3);
    // Each pass counts two calls, the setModel and the draw, so three passes give 6. setData adds
    // none.
    EXPECT_EQ(engine->callCount, 6);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(engine->draws.empty());
}

TEST_F(RecordingTest, FailingShadersComeOutInvalidWithALog) {
    engine->failingShaders.push_back("broken");
    // A failed compile still returns a program object, which carries the log and has to be
    // released like a valid one.
    ShaderProgram* p = engine->createProgram("broken", "f", 0, nullptr, nullptr);
    EXPECT_FALSE(p->isValid());
    EXPECT_NE(std::string(p->compilationLog()).find("broken"), std::string::npos);
    p->release();
    // The failing entry is still registered, so this shows that it affects only shaders that match
    // it.
    p = engine->createProgram("fine", "f", 0, nullptr, nullptr);
    EXPECT_TRUE(p->isValid());
    p->release();
}
