/*
 * Checks how drawing a sprite tree turns into engine calls: colours, blend pairs, clip rectangles,
 * model matrices, uploads and textures. Most tests build a small tree under the stage and pass it
 * to drawRoot, which empties the engine's record, draws, and then checks that the colour, blend
 * and clip stacks have unwound. The tests then read the recorded draws in traversal order,
 * together with the calls made. The stacks are reached through static functions, so a push left
 * behind would outlive its test. The closing tests use the stacks and a batch without a scene.
 */
#include "2dsg/blendfunc.h"
#include "2dsg/colorstack.h"
#include "2dsg/graphicsbatch.h"
#include "scenetest.h"

using namespace scenetest;

namespace {

// A sprite drawing one flat quad of w x h through a GraphicsBatch.
class QuadSprite : public Sprite {
public:
    QuadSprite(Application* app, float w, float h) : Sprite(app) {
        batch.vertices.push_back({0, 0});
        batch.vertices.push_back({w, 0});
        batch.vertices.push_back({w, h});
        batch.vertices.push_back({0, h});
        for (unsigned short i : {0, 1, 2, 0, 2, 3}) batch.indices.push_back(i);
    }
    void drawContent(const Matrix4x4*, float, float, float, float) override {
        batch.draw(shader_);
    }
    void getContentBounds(float* x0, float* y0, float* x1, float* y1) const override {
        batch.getBounds(x0, y0, x1, y1);
    }
    GraphicsBatch batch;
};

class RenderTest : public ::testing::Test {
protected:
    // Must stay ahead of app and engine, which are initialised from it: members are set up in the
    // order they are declared.
    RecordingScene scene;
    Application* app = scene.app;
    RecordingShaderEngine* engine = scene.engine;

    // The creator's reference is given up once the parent has its own, so the result is borrowed
    // and lives as long as the tree.
    QuadSprite* quad(Sprite* parent, float w = 10, float h = 10) {
        auto* q = new QuadSprite(app, w, h);
        parent->addChild(q);
        q->unref();
        return q;
    }
    Sprite* group(Sprite* parent) {
        auto* s = new Sprite(app);
        parent->addChild(s);
        s->unref();
        return s;
    }
    void drawRoot(Sprite* root) {
        engine->clear();
        // Draws the tree directly and not through the application's renderFrame, so that the
        // recorded matrices come from the sprites alone. The last four numbers are the visible
        // area.
        root->draw(Matrix4x4(), 0, 0, 320, 480);
        float r, g, b, a;
        ColorStack::get(&r, &g, &b, &a);
        EXPECT_EQ(r + g + b + a, 4) << "the colour is back to white after a frame";
        EXPECT_EQ(ColorStack::depth(), 0);
        EXPECT_EQ(BlendFuncStack::depth(), 0);
        EXPECT_TRUE(engine->getClipStack().empty());
    }
    static void expectColor(const RecordingShaderEngine::DrawRecord& d, float r, float g,
                            float b, float a) {
        EXPECT_FLOAT_EQ(d.color[0], r);
        EXPECT_FLOAT_EQ(d.color[1], g);
        EXPECT_FLOAT_EQ(d.color[2], b);
        EXPECT_FLOAT_EQ(d.color[3], a);
    }
};

TEST_F(RenderTest, AlphaAndColourMultiplyDownTheTreePremultiplied) {
    Sprite* root = scene.stage();
    Sprite* outer = group(root);
    outer->setAlpha(0.5f);
    QuadSprite* inner = quad(outer);
    inner->setAlpha(0.5f);
    QuadSprite* plain = quad(root);

    ColorTransform tint;
    tint.redMultiplier = 0.5f;
    tint.alphaMultiplier = 0.5f;
    tint.redOffset = 200;  // offsets take no part in drawing
    tint.alphaOffset = -1;
    Sprite* tinted = group(root);
    tinted->setColorTransform(tint);
    QuadSprite* tintedChild = quad(tinted);
    // Set by property name on the child, while the red and alpha factors come from its parent, so
    // the last check needs both levels multiplied together.
    tintedChild->set("greenMultiplier", 0.5f);

    drawRoot(root);
    ASSERT_EQ(engine->draws.size(), 3u);
    // White at alpha 0.5 * 0.5 = 0.25; being premultiplied, the colour channels carry the alpha as
    // well.
    expectColor(engine->draws[0], 0.25f, 0.25f, 0.25f, 0.25f);
    expectColor(engine->draws[1], 1, 1, 1, 1);
    // (0.5, 0.5, 1) at alpha 0.5, premultiplied.
    expectColor(engine->draws[2], 0.25f, 0.25f, 0.5f, 0.5f);
    (void)plain;
    (void)inner;
}

TEST_F(RenderTest, BatchColourAppliesOnTopOfTheInheritedOne) {
    Sprite* root = scene.stage();
    root->setAlpha(0.5f);
    QuadSprite* q = quad(root);
    q->batch.setColor(1, 0, 0, 0.5f);
    drawRoot(root);
    ASSERT_EQ(engine->draws.size(), 1u);
    // The alpha is 0.5 from the root times 0.5 from the batch, 0.25, and red is 1 * 0.25.
    expectColor(engine->draws[0], 0.25f, 0, 0, 0.25f);
}

TEST_F(RenderTest, BlendPairsArePushedOnlyForSpritesThatSetThem) {
    Sprite* root = scene.stage();
    Sprite* additive = group(root);
    additive->setBlendFunc(ShaderEngine::SRC_ALPHA, ShaderEngine::ONE);
    quad(additive);
    QuadSprite* after = quad(root);
    QuadSprite* srcOnly = quad(root);
    srcOnly->setBlendFunc(ShaderEngine::DST_COLOR, -1);  // still pushed and set
    QuadSprite* dstOnly = quad(root);
    dstOnly->setBlendFunc(-1, ShaderEngine::ZERO);  // changes nothing
    (void)after;

    drawRoot(root);
    auto sets = engine->callsOf(RecordingShaderEngine::SetBlendFunc);
    // additive and srcOnly each set their pair and have it undone after their subtree; dstOnly
    // causes no call at all.
    ASSERT_EQ(sets.size(), 4u);  // set, restore, set, restore
    EXPECT_EQ(sets[0]->i[0], ShaderEngine::SRC_ALPHA);
    EXPECT_EQ(sets[0]->i[1], ShaderEngine::ONE);
    EXPECT_EQ(sets[1]->i[0], ShaderEngine::ONE);
    EXPECT_EQ(sets[1]->i[1], ShaderEngine::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(sets[2]->i[0], ShaderEngine::DST_COLOR);
    EXPECT_EQ(sets[2]->i[1], -1);
    ASSERT_EQ(engine->draws.size(), 4u);
    EXPECT_EQ(engine->draws[0].blendSrc, ShaderEngine::SRC_ALPHA);
    EXPECT_EQ(engine->draws[1].blendSrc, ShaderEngine::ONE);
    EXPECT_EQ(engine->draws[2].blendSrc, ShaderEngine::DST_COLOR);
    // The quad with just a destination factor draws with the pair it inherits.
    EXPECT_EQ(engine->draws[3].blendSrc, ShaderEngine::ONE);
}

TEST_F(RenderTest, ClipRectanglesNestAndUnwind) {
    Sprite* root = scene.stage();
    Sprite* clipped = group(root);
    clipped->setXY(10, 20);
    clipped->setClip(0, 0, 50, 40);
    QuadSprite* inside = quad(clipped);
    Sprite* hidden = group(root);
    hidden->setClip(5, 5, 0, 0);  // zero size is in force: hides the subtree
    quad(hidden);
    Sprite* off = group(root);
    off->setClip(0, 0, -1, 30);  // a negative size disables it
    quad(off);
    (void)inside;

    drawRoot(root);
    // The quad under the zero-sized clip is still traversed and drawn; it is the empty rectangle
    // that hides it. Skipping such subtrees would change this count.
    ASSERT_EQ(engine->draws.size(), 3u);
    EXPECT_TRUE(engine->draws[0].clipped);
    EXPECT_EQ(engine->draws[0].clip.width, 50);
    EXPECT_EQ(engine->draws[0].clip.height, 40);
    EXPECT_TRUE(engine->draws[1].clipped);
    EXPECT_EQ(engine->draws[1].clip.width, 0);
    EXPECT_FALSE(engine->draws[2].clipped);
    // Each push is undone: clipping is off again after each clipped subtree.
    auto clips = engine->callsOf(RecordingShaderEngine::SetClip);
    // Two sprites have a clip in force, each giving one call to set it and one to undo it. The
    // undoing calls are at 1 and 3, where a negative width stands for no clipping. The disabled
    // clip adds none.
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_LT(clips[1]->i[2], 0);
    EXPECT_LT(clips[3]->i[2], 0);
}

TEST_F(RenderTest, InvisibleSubtreesAreSkippedAndWorldMatricesCompose) {
    Sprite* root = scene.stage();
    Sprite* hiddenParent = group(root);
    hiddenParent->setVisible(false);
    QuadSprite* visibleChild = quad(hiddenParent);
    // visible() reports the sprite's own flag and not that of its parents; it is the traversal
    // that stops at the hidden parent.
    EXPECT_TRUE(visibleChild->visible());
    Sprite* moved = group(root);
    moved->setXY(100, 0);
    moved->setScale(2);
    QuadSprite* nested = quad(moved);
    nested->setXY(5, 7);

    drawRoot(root);
    ASSERT_EQ(engine->draws.size(), 1u);
    const Matrix4x4& m = engine->draws[0].model;
    EXPECT_FLOAT_EQ(m.m[0], 2);
    // The child's offset is scaled by its parent before the parent's position is added: 100 + 2 *
    // 5 = 110 across and 0 + 2 * 7 = 14 down.
    EXPECT_FLOAT_EQ(m.m[12], 110);
    EXPECT_FLOAT_EQ(m.m[13], 14);
    // The model is set for every visible sprite, content or not.
    EXPECT_EQ(engine->callsOf(RecordingShaderEngine::SetModel).size(), 3u);
}

TEST_F(RenderTest, BatchesUploadOnlyWhatChangedAndRefuseBadIndices) {
    Sprite* root = scene.stage();
    QuadSprite* q = quad(root);
    drawRoot(root);
    drawRoot(root);
    ASSERT_EQ(engine->draws.size(), 1u);  // the second frame only
    const auto* pos = engine->draws[0].attribute(0);
    ASSERT_NE(pos, nullptr);
    // The first drawRoot uploaded the vertices and indices. With nothing changed since, the second
    // draw must offer them as cached and unmodified.
    EXPECT_FALSE(pos->modified);
    EXPECT_TRUE(pos->cached);
    EXPECT_FALSE(engine->draws[0].indicesModified);
    EXPECT_EQ(engine->draws[0].program, ShaderProgram::FlatColorProgram);

    // An index past the vertices draws nothing.
    q->batch.indices[5] = 9;
    // Marks the in-place write as a change to the index buffer. With four vertices the valid
    // indices are 0 to 3, so the 9 must make the batch refuse the whole draw.
    q->batch.indices.modified = true;
    drawRoot(root);
    EXPECT_TRUE(engine->draws.empty());

    // No indices: nothing drawn and the colour stack untouched.
    q->batch.indices.clear();
    // A colour other than white, so that a batch that pushed its colour before noticing it has no
    // indices would show up as a SetColor call.
    q->batch.setColor(1, 0, 0, 1);
    drawRoot(root);
    EXPECT_TRUE(engine->draws.empty());
    EXPECT_TRUE(engine->callsOf(RecordingShaderEngine::SetColor).empty());
}

// The resolver is a plain function pointer and cannot capture anything, so the texture it returns
// is kept here. It ignores its argument, which lets the test below use an arbitrary address as the
// batch's texture.
ShaderTexture* fakeTexture = nullptr;
ShaderTexture* resolveFake(TextureData*) { return fakeTexture; }

TEST_F(RenderTest, TexturedBatchesBindTheirTexture) {
    Sprite* root = scene.stage();
    QuadSprite* q = quad(root);
    for (Vec2 uv : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}})
        q->batch.textureCoordinates.push_back(uv);
    q->batch.texture = reinterpret_cast<TextureData*>(&fakeTexture);  // opaque to the batch
    fakeTexture = engine->createTexture(2, 0, 1, 1, nullptr, 0, 0);

    drawRoot(root);  // no resolver: a textured batch cannot draw
    EXPECT_TRUE(engine->draws.empty());

    GraphicsBatch::textureResolver = &resolveFake;
    drawRoot(root);
    // The resolver is static and shared by all batches. It is reset before the assertion, which
    // could otherwise leave the test with the resolver still in place.
    GraphicsBatch::textureResolver = nullptr;
    ASSERT_EQ(engine->draws.size(), 1u);
    EXPECT_EQ(engine->draws[0].program, ShaderProgram::TexturedProgram);
    EXPECT_EQ(engine->draws[0].textures[0], fakeTexture);
    EXPECT_NE(engine->draws[0].attribute(2), nullptr);
    delete fakeTexture;
    fakeTexture = nullptr;
}

// Draws another tree from its content, as a movie clip draws its frame.
class NestingSprite : public Sprite {
public:
    // Takes no reference to the other tree; the caller must keep it alive for as long as this
    // sprite can be drawn.
    NestingSprite(Application* app, Sprite* other) : Sprite(app), other(other) {}
    void drawContent(const Matrix4x4* world, float x0, float y0, float x1, float y1) override {
        // Starts a second traversal while the outer one is under way, from the world matrix of
        // this sprite, so the other tree appears at its position.
        other->draw(*world, x0, y0, x1, y1);
    }
    Sprite* other;
};

TEST_F(RenderTest, DrawIsReEntrant) {
    auto* other = new QuadSprite(app, 1, 1);
    other->setAlpha(0.5f);
    Sprite* root = scene.stage();
    auto* nesting = new NestingSprite(app, other);
    nesting->setXY(50, 0);
    root->addChild(nesting);
    nesting->unref();
    quad(nesting);
    quad(root);
    drawRoot(root);
    ASSERT_EQ(engine->draws.size(), 3u);
    // Content comes before children: first the other tree, at alpha 0.5 and x = 50, then the child
    // of nesting, then the root's quad at x = 0. The child being white again shows that the inner
    // traversal restored the colour.
    expectColor(engine->draws[0], 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(engine->draws[0].model.m[12], 50);
    expectColor(engine->draws[1], 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(engine->draws[1].model.m[12], 50);
    EXPECT_FLOAT_EQ(engine->draws[2].model.m[12], 0);
    other->unref();
}

TEST(RenderStacks, UnmatchedPopsChangeNothing) {
    // Nothing has been pushed here, so both pops must leave the base entries in place.
    ColorStack::pop();
    BlendFuncStack::pop();
    float r, g, b, a;
    ColorStack::get(&r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 4);
    int s, d;
    BlendFuncStack::get(&s, &d);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(d, 8);
    // Without an engine only the stack state changes.
    ColorStack::push();
    ColorStack::multiply(0.5f, 1, 1, 1);
    // Channels the caller does not want may be passed as null.
    ColorStack::get(&r, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 0.5f);
    ColorStack::pop();
    ColorStack::get(&r, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 1);
}

}  // namespace

namespace {

TEST(GraphicsBatchState, ClearAndBounds) {
    GraphicsBatch batch;
    float x0, y0, x1, y1;
    batch.getBounds(&x0, &y0, &x1, &y1);
    // An empty batch gives an inverted box, minimum above maximum, so merging it into another box
    // by min and max changes nothing.
    EXPECT_EQ(x0, 1e30f);
    EXPECT_EQ(x1, -1e30f);
    batch.vertices.push_back({-2, 3});
    batch.vertices.push_back({5, -1});
    batch.getBounds(&x0, &y0, &x1, &y1);
    // Each side is found separately: the left and bottom come from the first vertex, the right and
    // top from the second.
    EXPECT_EQ(x0, -2);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(y1, 3);
    batch.getBounds(nullptr, nullptr, nullptr, nullptr);

    // Moves the primitive and the colour off their defaults first, so that the checks after clear
    // can tell a reset from a value never touched.
    batch.primitive = ShaderProgram::Lines;
    batch.setColor(0.5f, 0.5f, 0.5f, 0.5f);
    batch.clear();
    EXPECT_EQ(batch.primitive, ShaderProgram::Triangles);
    EXPECT_EQ(batch.texture, nullptr);
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_TRUE(batch.plainColor);
    EXPECT_EQ(batch.r + batch.g + batch.b + batch.a, 4);
}

}  // namespace
