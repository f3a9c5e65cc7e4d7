// Raw engine draw throughput: N quads per frame, each drawn the way a graphics
// batch draws (own model matrix, own cached vertex buffer, shared index array),
// into a 960x640 offscreen framebuffer. Run under xvfb-run -a.
#include <benchmark/benchmark.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

// GLEW's header cannot follow Qt's GL headers; the bench needs only its start-up.
extern "C" unsigned int glewInit(void);
extern "C" unsigned char glewExperimental;

#include <cstdio>
#include <vector>

#include "2dsg/render/shaderengine.h"
#include "bench/support/benchcontext.h"


namespace {

const int W = 960, H = 640;

// The offscreen target shared by the benchmarks. ready stays false if the context, GLEW or the
// framebuffer fails, and drawQuads then skips the run with an error.
struct Frame {
    GLuint fbo = 0, color = 0;
    bool ready = false;
    Frame() {
        if (!benchCreateOffscreenContext()) return;
        // GLEW needs a current context, and this flag has to be set before glewInit to affect
        // which entry points it loads.
        glewExperimental = 1;
        if (glewInit() != 0) return;
        QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
        f->glGenRenderbuffers(1, &color);
        f->glBindRenderbuffer(GL_RENDERBUFFER, color);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        f->glGenFramebuffers(1, &fbo);
        f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        ready = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

Frame& frame() {
    // Built on the first benchmark run and not at program start, then reused by later ones.
    static Frame f;
    return f;
}

// What one sprite would own. modified starts true so that the first draw hands over its vertices
// as new data.
struct Quad {
    Matrix4x4 model;
    float v[8];
    ShaderBufferCache* cache = nullptr;
    bool modified = true;
};

// One iteration is one whole frame of n quads. The engine is created and deleted within each run,
// so no engine state or cached buffer carries over from one variant to the next.
void drawQuads(benchmark::State& state, bool textured, bool cached = true, bool merged = false) {
    if (!frame().ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    createShaderEngine(W, H);
    ShaderEngine* e = ShaderEngine::engine;
    e->setWindowFramebuffer(frame().fbo);
    e->setFramebuffer(nullptr);
    e->setDrawMerging(merged);
    const int n = (int)state.range(0);
    std::vector<Quad> quads((size_t)n);
    for (int i = 0; i < n; ++i) {
        // Scatters the quads while keeping each 16-pixel square inside the target: x is at most
        // 943, so its right edge is at most 959. Quad 200 lands at 456, 104.
        const float x = (float)(i * 7 % (W - 16)), y = (float)(i * 13 % (H - 16));
        quads[i].model.translate(x, y, 0);
        const float v[8] = {0, 0, 16, 0, 16, 16, 0, 16};
        for (int k = 0; k < 8; ++k) quads[i].v[k] = v[k];
    }
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    ShaderBufferCache* uvCache = nullptr;
    // The corners run round the square, so the strip takes the fourth before the third.
    const unsigned short idx[4] = {0, 1, 3, 2};
    ShaderBufferCache* idxCache = nullptr;
    // Indices and texture coordinates are the same for all quads, so one flag and one cache serve
    // each of them, and they are marked as changed only for the first draw.
    bool idxModified = true, uvModified = true;
    uint8_t px[4 * 16 * 16];
    for (int i = 0; i < 16 * 16 * 4; ++i) px[i] = (uint8_t)(i * 37);
    ShaderTexture* tex = e->createTexture(ShaderTexture::FMT_RGBA, ShaderTexture::PK_UBYTE, 16, 16,
                                          px, ShaderTexture::WRAP_CLAMP,
                                          ShaderTexture::FILT_LINEAR);
    const Matrix4x4 proj = e->makeOrthoFrustum(0, W, H, 0, -1, 1);
    ShaderProgram* p = textured ? ShaderProgram::TexturedProgram : ShaderProgram::FlatColorProgram;

    for (auto _ : state) {
        e->reset();
        e->setViewport(0, 0, W, H);
        e->setProjection(proj);
        e->clearColor(1, 1, 1, 1);
        if (textured) e->bindTexture(0, tex);
        for (Quad& q : quads) {
            e->setModel(q.model);
            p->setData(0, ShaderProgram::DFLOAT, 2, q.v, 4, q.modified, cached ? &q.cache : nullptr);
            // Cleared after the first frame, so later frames measure drawing with unchanged
            // vertices and not uploading them.
            q.modified = false;
            if (textured) {
                p->setData(2, ShaderProgram::DFLOAT, 2, uv, 4, uvModified, &uvCache);
                uvModified = false;
            }
            p->drawElements(ShaderProgram::TriangleStrip, 4, ShaderProgram::DUSHORT, idx,
                            idxModified, cached ? &idxCache : nullptr);
            idxModified = false;
        }
        // Flushing the engine comes first so that draws it may still hold are issued; glFinish
        // then waits for them, which puts the rendering itself into the measured time.
        e->flush();
        QOpenGLContext::currentContext()->functions()->glFinish();
    }
    state.counters["quads"] = n;
    // The caches and the texture go before the engine they were used with. Caches that were never
    // filled are null, which delete accepts.
    for (Quad& q : quads) delete q.cache;
    delete uvCache;
    delete idxCache;
    delete tex;
    deleteShaderEngine();
}

void BM_FlatQuads(benchmark::State& state) { drawQuads(state, false); }
void BM_TexturedQuads(benchmark::State& state) { drawQuads(state, true); }
// The same quads drawn from client memory, without buffer objects.
void BM_FlatQuadsFromMemory(benchmark::State& state) { drawQuads(state, false, false); }
// With consecutive draws merged by the engine.
void BM_FlatQuadsMerged(benchmark::State& state) { drawQuads(state, false, true, true); }
void BM_TexturedQuadsMerged(benchmark::State& state) { drawQuads(state, true, true, true); }

}  // namespace

// The time is per frame, so comparing the three counts shows whether the cost per quad stays level
// as the frame grows.
BENCHMARK(BM_FlatQuads)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedQuads)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatQuadsMerged)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedQuadsMerged)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatQuadsFromMemory)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
