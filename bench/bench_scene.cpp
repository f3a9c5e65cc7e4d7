// Whole scene frames: N sprites on the stage, each drawing one flat-colour quad
// through a GraphicsBatch, ticked, cleared and rendered by the Application into
// a 960x640 offscreen framebuffer (llvmpipe under xvfb-run -a). Also the same
// frame on an engine that does nothing, to tell the scene's cost from GL's.
#include <benchmark/benchmark.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

// GLEW's header cannot follow Qt's GL headers; the bench needs only its start-up.
extern "C" unsigned int glewInit(void);
extern "C" unsigned char glewExperimental;

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "2dsg/application.h"
#include "2dsg/graphicsbatch.h"
#include "2dsg/render/shaderengine.h"
#include "2dsg/stage.h"
#include "bench/support/benchcontext.h"

namespace {

const int W = 960, H = 640;

struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    bool ready = false;
    Target() {
        if (!benchCreateOffscreenContext()) return;
        glewExperimental = 1;
        if (glewInit() != 0) return;
        QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
        f->glGenRenderbuffers(1, &color);
        f->glBindRenderbuffer(GL_RENDERBUFFER, color);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        f->glGenRenderbuffers(1, &depth);
        f->glBindRenderbuffer(GL_RENDERBUFFER, depth);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, W, H);
        f->glGenFramebuffers(1, &fbo);
        f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ready = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

Target& target() {
    static Target t;
    return t;
}

class QuadSprite : public Sprite {
public:
    QuadSprite(Application* app, float r, float g, float b) : Sprite(app) {
        for (Vec2 v : {Vec2{0, 0}, Vec2{16, 0}, Vec2{16, 16}, Vec2{0, 16}})
            batch.vertices.push_back(v);
        for (unsigned short i : {0, 1, 2, 0, 2, 3}) batch.indices.push_back(i);
        batch.setColor(r, g, b, 1);
    }
    void drawContent(const Matrix4x4*, float, float, float, float) override {
        batch.draw(shader_);
    }
    GraphicsBatch batch;
};

void populate(Application* app, int n, bool oneColour = false) {
    Stage* stage = app->getStage();
    for (int i = 0; i < n; ++i) {
        auto* q = oneColour ? new QuadSprite(app, 1, 0.5f, 0.25f)
                            : new QuadSprite(app, (i % 7) / 7.0f, (i % 5) / 5.0f, (i % 3) / 3.0f);
        q->setXY(static_cast<float>(i * 7 % (W - 16)), static_cast<float>(i * 13 % (H - 16)));
        stage->addChild(q);
        q->unref();
    }
}

void configure(Application* app) {
    app->setHardwareDimensions(W, H);
    app->setLogicalDimensions(W, H);
    app->setScaleMode(eNoScale);
}

std::map<int, double>& meanFrameMs() {
    static std::map<int, double> m;
    return m;
}

// Frames on the OpenGL 2 engine. Variant 0: every sprite its own colour, one GPU
// draw per sprite. Variant 1: one colour for all and the engine's draw merging
// on, so that consecutive quads may go to the GPU together.
void sceneFrameGL(benchmark::State& state, int variant) {
    if (!target().ready) {
        state.SkipWithError("no OpenGL context (run under xvfb-run -a)");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    auto* app = new Application();
    configure(app);
    app->createScene();
    ShaderEngine::engine->setWindowFramebuffer(target().fbo);
    ShaderEngine::engine->setFramebuffer(nullptr);
    if (variant == 1) ShaderEngine::engine->setDrawMerging(true);
    app->setBackgroundColor(0, 0, 0);
    populate(app, n, variant == 1);
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();

    auto frame = [&]() {
        app->tickFrame();
        app->clearBackground();
        app->renderFrame();
        f->glFinish();  // the rasteriser works at the flush: count it in the frame
    };
    frame();  // uploads every vertex buffer once
    double total = 0;
    long frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    meanFrameMs()[n * 10 + variant] = frames ? total / frames : 0;
    state.counters["frame_ms"] = frames ? total / frames : 0;
    state.SetItemsProcessed(state.iterations() * n);
    app->destroyScene();
    delete app;
}
void BM_SceneFrameGL(benchmark::State& state) { sceneFrameGL(state, 0); }
void BM_SceneFrameGLMerged(benchmark::State& state) { sceneFrameGL(state, 1); }
BENCHMARK(BM_SceneFrameGL)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFrameGLMerged)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An engine and a program that do nothing, so that what is left is the scene
// graph's own work: tick, enter-frame pass, traversal, matrices, stacks, batches.
class NullProgram : public ShaderProgram {
public:
    void activate() override {}
    void deactivate() override {}
    void setData(int, DataType, int, const void*, int, bool, ShaderBufferCache**) override {}
    void setConstant(int, ConstantType, int, const void*) override {}
    void drawArrays(PrimitiveType, int, int) override {}
    void drawElements(PrimitiveType, int, DataType, const void*, bool, ShaderBufferCache**) override {
        benchmark::ClobberMemory();
    }
    bool isValid() override { return true; }
    const char* compilationLog() override { return ""; }
};

class NullEngine : public ShaderEngine {
public:
    const char* getVersion() override { return "null"; }
    ShaderTexture* createTexture(int, int, int, int, const void*, int, int) override { return nullptr; }
    ShaderBuffer* createRenderTarget(ShaderTexture*) override { return nullptr; }
    ShaderBuffer* setFramebuffer(ShaderBuffer*) override { return nullptr; }
    ShaderProgram* createProgram(const char*, const char*, int, const ShaderProgram::ConstantDesc*,
                                 const ShaderProgram::DataDesc*) override {
        return new NullProgram();
    }
    void setViewport(int, int, int, int) override {}
    void clearColor(float, float, float, float) override {}
    void bindTexture(int, ShaderTexture*) override {}
    void setDepthTest(bool) override {}
    void setBlendFunc(int, int) override {}
    void setClip(int, int, int, int) override {}
};

void BM_SceneFrameNoGL(benchmark::State& state) {
    if (ShaderEngine::engine) {
        state.SkipWithError("an engine exists");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    ShaderEngine::engine = new NullEngine();  // createScene keeps it; the Application deletes it
    NullProgram flat;
    ShaderProgram* savedFlat = ShaderProgram::FlatColorProgram;
    ShaderProgram::FlatColorProgram = &flat;
    auto* app = new Application();
    configure(app);
    app->createScene();
    populate(app, n);
    for (auto _ : state) {
        app->tickFrame();
        app->clearBackground();
        app->renderFrame();
    }
    state.SetItemsProcessed(state.iterations() * n);
    app->destroyScene();
    delete app;
    ShaderProgram::FlatColorProgram = savedFlat;
}
BENCHMARK(BM_SceneFrameNoGL)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& m : meanFrameMs())
        std::printf("mean frame time, %d sprites%s: %.2f ms\n", m.first / 10,
                    m.first % 10 ? " (one colour, draw merging on)" : "", m.second);
    benchmark::Shutdown();
    return 0;
}
