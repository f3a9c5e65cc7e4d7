#pragma once
// Shared pieces of the scene tests: a clock the test drives, a listener that
// runs a function, a sprite with a content box, and an application with a
// recording engine in place of the GL one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "2dsg/application.h"
#include "2dsg/events.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/sprite.h"
#include "2dsg/stage.h"
#include "libs/core/eventdispatcher.h"
#include "util/platformutil.h"

namespace scenetest {

// The clock every scene part reads, set by the test.
inline double& fakeNow() {
    static double now = 0;
    return now;
}
inline double fakeClock() { return fakeNow(); }

struct FakeClock {
    FakeClock(double start = 100) {
        fakeNow() = start;
        setClockSource(&fakeClock);
    }
    ~FakeClock() { setClockSource(nullptr); }
    void set(double t) { fakeNow() = t; }
    void advance(double dt) { fakeNow() += dt; }
};

// A dispatcher whose listener runs a function; slots need an EventDispatcher object.
class Probe : public EventDispatcher {
public:
    std::function<void(Event*)> fn;
    explicit Probe(std::function<void(Event*)> f = nullptr) : fn(std::move(f)) {}
    void on(Event* e) {
        if (fn) fn(e);
    }
    void listen(EventDispatcher* d, EventType& type) { d->addEventListener(type, this, &Probe::on); }
    void unlisten(EventDispatcher* d, EventType& type) {
        d->removeEventListener(type, this, &Probe::on);
    }
};

// A sprite with a fixed content box in its own coordinates.
class BoxSprite : public Sprite {
public:
    BoxSprite(Application* app, float x0, float y0, float x1, float y1)
        : Sprite(app), x0(x0), y0(y0), x1(x1), y1(y1) {}
    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override {
        if (minX) *minX = x0;
        if (minY) *minY = y0;
        if (maxX) *maxX = x1;
        if (maxY) *maxY = y1;
    }
    float x0, y0, x1, y1;
};

// A sprite that counts its own destruction.
class CountedSprite : public Sprite {
public:
    CountedSprite(Application* app, int* destroyed, std::string name = "")
        : Sprite(app), destroyed(destroyed), name(std::move(name)) {}
    ~CountedSprite() override {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
    std::string name;
};

// An application whose scene runs on a recording engine.
struct RecordingScene {
    Application* app;
    RecordingShaderEngine* engine;
    RecordingScene() {
        engine = createRecordingShaderEngine();
        app = new Application();
        app->createScene();  // keeps the recording engine
    }
    ~RecordingScene() {
        app->destroyScene();
        delete app;  // deletes the engine
    }
    Stage* stage() const { return app->getStage(); }
};

}  // namespace scenetest
