/*
 * Maps a project's logical canvas onto the device and drives its frames. Setters store sizes,
 * orientations and the scale mode. The logical scale and translation derived from them feed the
 * matrices, the visible rectangle given to the stage, the choice of image variants and the input
 * calls. transformChanged_ links setters to rendering: they raise it, and the next renderFrame
 * with an engine and a window area rebuilds projection and view. A host calls createScene before
 * the stage can receive frames or input, then ticks and renders; without a stage, input is
 * dropped. Release pools form a stack beside all this, holding references until they are popped.
 */
#include "application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "2dsg/render/shaderengine.h"
#include "libs/core/eventdispatcher.h"
#include "libs/core/greferenced.h"
#include "libs/platform/ginput.h"
#include "libs/platform/glog.h"
#include "libs/vfs/gstdio.h"
#include "platformhooks.h"
#include "stage.h"
#include "util/platformutil.h"

namespace {

bool finite(float v) { return std::isfinite(v); }

// Keeps every dispatcher of a broadcast alive until the broadcast is over, also
// when a listener throws.
struct DispatcherRefs {
    // One reference is held per entry, so a dispatcher released by a listener during the broadcast
    // stays valid until the destructor gives the references back.
    std::vector<EventDispatcher*> list;
    ~DispatcherRefs() {
        for (EventDispatcher* d : list) d->unref();
    }
};

}  // namespace

// The fps fields start at -1 so that the first renderFrame opens a measuring window, and
// transformChanged_ starts true so that the first frame with an engine builds the matrices.
Application::Application()
    : textureFactory_(this),
      stage_(nullptr),
      orientation_(ePortrait),
      hardwareOrientation_(ePortrait),
      deviceOrientation_(ePortrait),
      hardwareWidth_(320),
      hardwareHeight_(480),
      logicalWidth_(320),
      logicalHeight_(480),
      scaleMode_(eNoScale),
      logicalScaleX_(1),
      logicalScaleY_(1),
      logicalTranslateX_(0),
      logicalTranslateY_(0),
      fieldOfView_(0),
      farPlane_(0),
      transformChanged_(true),
      fpsFrameCount_(-1),
      fpsStartTime_(-1),
      lastFrameRenderTime_(0),
      clearColorBuffer_(true),
      builtinFont_(nullptr),
      canvasScale_(1),
      frameCallbacksChanged_(false),
      backgroundR_(1),
      backgroundG_(1),
      backgroundB_(1),
      timerScheduler_(this) {
    updateLogicalTransform();
}

Application::~Application() {
    // The host tears the scene down first; if it did not, the stage and the
    // timers must not outlive the object they point at.
    if (stage_) destroyScene();
    // Repeated here because destroyScene, which also stops the timers, runs only when a stage is
    // left.
    timerScheduler_.stopAll();
    // A built-in font made without a scene still holds a texture of this engine.
    setBuiltinFont(nullptr);

    // Popping the bottom pool pops every pool above it too, newest first, and moves them all to
    // sparePools_, where the loop below deletes them.
    if (!releasePools_.empty()) popReleasePool(releasePools_.front());
    // popReleasePool drains this only when it pops something; objects handed over while no pool
    // was ever pushed are released here.
    unpooled_.drain();
    for (ReleasePool* pool : sparePools_) delete pool;
    sparePools_.clear();

    // Comes after the font, the stage and the pooled objects, since releasing those may still free
    // textures that belong to the engine.
    deleteShaderEngine();
}

// ---------------------------------------------------------------------------
// Geometry

void Application::setHardwareDimensions(int width, int height) {
    hardwareWidth_ = width;
    hardwareHeight_ = height;
    updateLogicalTransform();
}

void Application::setLogicalDimensions(int width, int height) {
    logicalWidth_ = width;
    logicalHeight_ = height;
    updateLogicalTransform();
}

void Application::setScaleMode(ScaleMode mode) {
    scaleMode_ = mode;
    updateLogicalTransform();
}

void Application::setOrientation(Orientation orientation) {
    orientation_ = orientation;
    updateLogicalTransform();
}

// The logical scale and translation depend on orientation_ alone, so only the matrices need a
// rebuild here.
void Application::setHardwareOrientation(Orientation orientation) {
    hardwareOrientation_ = orientation;
    transformChanged_ = true;
}

void Application::setDeviceOrientation(Orientation orientation) {
    deviceOrientation_ = orientation;
    transformChanged_ = true;
}

// Stores values that the rebuild can use unchecked: NaN or a negative angle becomes 0, 200 becomes
// 179, and a far plane that is negative, infinite or NaN becomes 0, which selects the default
// depth. The cap stays below 180 because the tangent of the half angle grows without limit there.
void Application::configureFrustum(float fieldOfView, float farPlane) {
    if (!(fieldOfView > 0))  // NaN too
        fieldOfView = 0;
    fieldOfView_ = std::min(fieldOfView, 179.0f);
    farPlane_ = farPlane > 0 && finite(farPlane) ? farPlane : 0;
}

// Derives scale and translation so that a hardware pixel equals logical * scale + translation.
// Example in portrait: hardware 640x1136, logical 320x480 and letterbox give scale 2 and
// translation (0, 88), which leaves bars of 88 pixels above and below.
void Application::updateLogicalTransform() {
    // Raised before the early returns, so that new sizes or orientations still reach the matrices
    // when the scale itself is kept.
    transformChanged_ = true;

    int W = hardwareWidth_, H = hardwareHeight_;
    int LW = logicalWidth_, LH = logicalHeight_;
    // A size of zero or less has no sensible scale: keep the transform in force
    // rather than divide by zero.
    if (W <= 0 || H <= 0 || LW <= 0 || LH <= 0) return;
    // Both sizes are stored in portrait terms. In landscape a 320x480 project is laid out as
    // 480x320, so both pairs are swapped together.
    if (orientation_ == eLandscapeLeft || orientation_ == eLandscapeRight) {
        std::swap(W, H);
        std::swap(LW, LH);
    }

    const float fW = static_cast<float>(W), fH = static_cast<float>(H);
    const float fLW = static_cast<float>(LW), fLH = static_cast<float>(LH);
    // True when the canvas is wider in proportion than the screen, so that the width is the
    // limiting side. Letterbox then fits the width, while crop fits the height and lets the sides
    // run over.
    const bool wide = fLW / fLH > fW / fH;
    float sx, sy, tx, ty;

    switch (scaleMode_) {
        case eNoScale:
            sx = sy = 1;
            tx = ty = 0;
            break;
        case eCenter:
            sx = sy = 1;
            tx = (W - LW) * 0.5f;
            ty = (H - LH) * 0.5f;
            break;
        // Allows only whole factors or one over a whole number: a fit of 2.5 becomes 2, and a fit
        // of 0.4 becomes 1/3, as 1/0.4 = 2.5 rounds up to 3. The small tolerance keeps a fit of
        // 1.999995 at 2 instead of letting rounding error drop it to 1.
        case ePixelPerfect: {
            float f = wide ? fW / fLW : fH / fLH;
            float s;
            if (f >= 0.99999f)
                s = std::floor(f + 0.00001f);
            else
                s = 1.0f / std::ceil(1.0f / f - 0.00001f);
            sx = sy = s;
            tx = (fW - fLW * s) * 0.5f;
            ty = (fH - fLH * s) * 0.5f;
            break;
        }
        case eLetterbox:
            if (wide) {
                sx = sy = fW / fLW;
                tx = 0;
                ty = (fH - fLH * sy) * 0.5f;
            } else {
                sx = sy = fH / fLH;
                tx = (fW - fLW * sx) * 0.5f;
                ty = 0;
            }
            break;
        case eCrop:
            if (wide) {
                sx = sy = fH / fLH;
                tx = (fW - fLW * sx) * 0.5f;
                ty = 0;
            } else {
                sx = sy = fW / fLW;
                tx = 0;
                ty = (fH - fLH * sy) * 0.5f;
            }
            break;
        case eStretch:
            sx = fW / fLW;
            sy = fH / fLH;
            tx = ty = 0;
            break;
        case eFitWidth:
            sx = sy = fW / fLW;
            tx = 0;
            ty = (fH - fLH * sy) * 0.5f;
            break;
        case eFitHeight:
            sx = sy = fH / fLH;
            tx = (fW - fLW * sx) * 0.5f;
            ty = 0;
            break;
        // An unnamed mode keeps the scale and translation of the last valid one.
        default:
            return;
    }

    logicalScaleX_ = sx;
    logicalScaleY_ = sy;
    logicalTranslateX_ = tx;
    logicalTranslateY_ = ty;
}

// The divisor used for viewport and matrices. Zero, negative, infinite and NaN values all read as
// 1, so callers can divide by it without a check.
float Application::effectiveCanvasScale() const {
    return canvasScale_ > 0 && finite(canvasScale_) ? canvasScale_ : 1.0f;
}

void Application::setBackgroundColor(float r, float g, float b) {
    backgroundR_ = r;
    backgroundG_ = g;
    backgroundB_ = b;
}

void Application::getBackgroundColor(float* r, float* g, float* b) const {
    if (r) *r = backgroundR_;
    if (g) *g = backgroundG_;
    if (b) *b = backgroundB_;
}

// ---------------------------------------------------------------------------
// Image scales

void Application::setImageScales(const std::vector<std::pair<std::string, float>>& scales) {
    // Copied before the table is built, because the suffix pointers refer to the strings of this
    // member. Changing imageScales_ without rebuilding the table would leave them dangling.
    imageScales_ = scales;
    imageScaleTable_.clear();
    for (const auto& item : imageScales_) {
        // A scale that is not a finite number cannot be ordered against the others.
        if (!finite(item.second)) continue;
        imageScaleTable_.push_back(ImageScaleEntry{item.first.c_str(), item.second, 0});
    }
    imageScaleTable_.push_back(ImageScaleEntry{nullptr, 1, 0});
    // Stable, so that a listed variant of scale 1 is tried before the plain file.
    std::stable_sort(imageScaleTable_.begin(), imageScaleTable_.end(),
                     [](const ImageScaleEntry& a, const ImageScaleEntry& b) {
                         return a.scale > b.scale;
                     });
    for (size_t i = 0; i + 1 < imageScaleTable_.size(); ++i)
        imageScaleTable_[i].threshold =
            (imageScaleTable_[i].scale + imageScaleTable_[i + 1].scale) * 0.5f;
}

// Tries the variants whose threshold the current scale reaches, largest first, and takes the first
// file that opens. With thresholds 3, 1.5 and 0 a scale of 1.6 skips the 4x variant, tries the 2x
// one and then the plain file. A null result with scale 1 means either the plain file or that
// nothing was found. A returned suffix is valid until the next setImageScales.
const char* Application::findImageSuffix(const char* fileName, float* scale) const {
    if (scale) *scale = 1;
    if (!fileName) return nullptr;

    // Stretch can scale the axes differently, so their mean decides: 1 and 2 count as 1.5.
    const float s = (logicalScaleX_ + logicalScaleY_) * 0.5f;
    std::string name(fileName);
    // The extension starts at the last '.' of the last path component.
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of('/');
    if (dot != std::string::npos && slash != std::string::npos && dot < slash)
        dot = std::string::npos;
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);

    for (const ImageScaleEntry& entry : imageScaleTable_) {
        if (!(entry.threshold <= s)) continue;
        std::string candidate = base + (entry.suffix ? entry.suffix : "") + ext;
        if (FILE* f = g_fopen(candidate.c_str(), "rb")) {
            g_fclose(f);
            if (scale) *scale = entry.scale;
            return entry.suffix;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Scene and frame

void Application::createScene() {
    createShaderEngine(hardwareWidth_, hardwareHeight_);
    backgroundR_ = backgroundG_ = backgroundB_ = 1;
    if (stage_) stage_->unref();
    stage_ = new Stage(this);
}

// Can be called without a scene: the font and the stage are each tested. Both members are cleared
// before their reference is dropped, so code run by the destructors sees null through builtinFont
// or getStage instead of a half-destroyed object.
void Application::destroyScene() {
    timerScheduler_.stopAll();
    timerScheduler_.resumeAll();
    applicationCloseAllHttp();
    if (builtinFont_) {
        GReferenced* font = builtinFont_;
        builtinFont_ = nullptr;
        font->unref();
    }
    if (stage_) {
        Stage* stage = stage_;
        stage_ = nullptr;
        stage->unref();
    }
}

// The new font is in place before the old one is released, so a destructor that asks for the font
// never gets the one being destroyed.
void Application::setBuiltinFont(GReferenced* font) {
    GReferenced* old = builtinFont_;
    builtinFont_ = font;
    if (old) old->unref();
}

// Runs the timers, then the frame callbacks, then the stage's frame event, which receives the
// duration of the last completed render.
void Application::tickFrame() {
    timerScheduler_.tick();

    // Cleared after the timers, so callbacks that a timer added or removed do not cut this loop
    // short; only changes made by a callback do. Those later in the set then wait for the next
    // frame.
    frameCallbacksChanged_ = false;
    for (auto it = frameCallbacks_.begin(); it != frameCallbacks_.end(); ++it) {
        (*it)->onFrame();
        if (frameCallbacksChanged_) break;  // the iterator may no longer be valid
    }

    // Tested only now, since a timer or callback may have destroyed the scene.
    if (stage_) stage_->enterFrame(1, lastFrameRenderTime_);
}

void Application::clearBackground() {
    if (!clearColorBuffer_) return;
    if (ShaderEngine* engine = ShaderEngine::engine)
        engine->clearColor(backgroundR_, backgroundG_, backgroundB_, 1);
}

// Draws one frame: resets the engine, ticks the textures, sets the viewport, rebuilds the matrices
// if marked, draws the stage and flushes. Without an engine only the fps count advances, and the
// last render time stays as it was.
void Application::renderFrame(int) {
    if (fpsFrameCount_ < 0 || fpsStartTime_ < 0) {
        fpsFrameCount_ = 0;
        fpsStartTime_ = clockSeconds();
    }
    const double now = clockSeconds();
    // Logs at every 60th call: a window of one second prints 60, one of two seconds prints 30.
    if (++fpsFrameCount_ >= 60) {
        glog_v("fps: %g %d", 60 / (now - fpsStartTime_), GReferenced::instanceCount());
        fpsStartTime_ = now;
        fpsFrameCount_ = 0;
    }

    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine) return;

    engine->reset();
    applicationTickTextures();
    // Written back, so getCanvasScale reports 1 from here on. Negative and NaN values stay stored
    // and are replaced only in the effective scale.
    if (canvasScale_ == 0) canvasScale_ = 1;
    const float cs = effectiveCanvasScale();
    const int W = hardwareWidth_, H = hardwareHeight_;

    // The viewport is in canvas pixels with the sides swapped for a turned screen: 640x960 at
    // canvas scale 2 gives 320x480 upright and 480x320 turned. Any other orientation value leaves
    // the engine's viewport alone.
    switch (hardwareOrientation_) {
        case eLandscapeLeft:
        case eLandscapeRight:
            engine->setViewport(0, 0, static_cast<int>(H / cs), static_cast<int>(W / cs));
            break;
        case ePortrait:
        case ePortraitUpsideDown:
            engine->setViewport(0, 0, static_cast<int>(W / cs), static_cast<int>(H / cs));
            break;
        default:
            break;
    }

    if (transformChanged_) rebuildProjectionAndView();

    engine->setView(view_);
    engine->setProjection(projection_);

    if (stage_) {
        // Passes the visible window in logical coordinates, the inverse of logical * scale +
        // translation at both corners. With 640x1136, scale 2 and translation (0, 88) it runs from
        // (0, -44) to (320, 524), so it includes the bars.
        float Wp = static_cast<float>(W), Hp = static_cast<float>(H);
        if (orientation_ == eLandscapeLeft || orientation_ == eLandscapeRight) std::swap(Wp, Hp);
        const float sx = logicalScaleX_, sy = logicalScaleY_;
        const float tx = logicalTranslateX_, ty = logicalTranslateY_;
        stage_->draw(Matrix4x4(), -tx / sx, -ty / sy, (Wp - tx) / sx, (Hp - ty) / sy);
    }
    // A back end that queues or merges draws hands them over with the frame.
    engine->flush();

    lastFrameRenderTime_ = clockSeconds() - now;
}

// Carries logical points to hardware pixels, then to canvas pixels, and turns them by the
// project's orientation and by the screen's. view_ keeps that map with y flipped, and projection_
// combines it with the camera.
void Application::rebuildProjectionAndView() {
    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine) return;  // stays marked: rebuilt at the first frame with an engine

    const float cs = effectiveCanvasScale();
    const float W = static_cast<float>(hardwareWidth_), H = static_cast<float>(hardwareHeight_);
    // A window without area has no projection; keep the last one until it has.
    if (!(W > 0) || !(H > 0)) return;
    // Lowered only after both early returns, so a frame without engine or window area leaves the
    // rebuild pending.
    transformChanged_ = false;

    Matrix4x4 V;
    V.scale(logicalScaleX_, logicalScaleY_, 1);
    V.translate(logicalTranslateX_, logicalTranslateY_, 0);
    V.scale(1 / cs, 1 / cs, 1);

    // Turns about a point by moving it to the origin and back. For quarter turns the pivot is the
    // centre of a square with side W or H, which brings the turned rectangle back to start at (0,
    // 0).
    auto rotateAbout = [&V](float degrees, float px, float py) {
        V.translate(-px, -py, 0);
        V.rotate(degrees, 0, 0, 1);
        V.translate(px, py, 0);
    };

    switch (orientation_) {
        case eLandscapeLeft: rotateAbout(90, W / (2 * cs), W / (2 * cs)); break;
        case ePortraitUpsideDown: rotateAbout(180, W / (2 * cs), H / (2 * cs)); break;
        case eLandscapeRight: rotateAbout(270, H / (2 * cs), H / (2 * cs)); break;
        default: break;
    }
    // Undoes a quarter turn of the project when the screen is turned the same way: 90 and -90
    // about the same pivot cancel out.
    switch (hardwareOrientation_) {
        case eLandscapeLeft: rotateAbout(-90, W / (2 * cs), W / (2 * cs)); break;
        case ePortraitUpsideDown: rotateAbout(180, W / (2 * cs), H / (2 * cs)); break;
        case eLandscapeRight: rotateAbout(-270, H / (2 * cs), H / (2 * cs)); break;
        default: break;
    }

    // Copied before the perspective branch moves V away from the camera, so view_ stays a flat map
    // onto the window.
    Matrix4x4 C = V;

    Matrix4x4 P;
    const bool upright = hardwareOrientation_ == ePortrait || hardwareOrientation_ == ePortraitUpsideDown;
    const bool turned = hardwareOrientation_ == eLandscapeLeft || hardwareOrientation_ == eLandscapeRight;
    if (upright || turned) {
        const float a = upright ? W / cs : H / cs;
        const float b = upright ? H / cs : W / cs;
        const float hb = 0.5f * H / cs;
        if (fieldOfView_ > 0) {
            // The distance at which the canvas height fills the angle: 90 degrees with a canvas
            // 960 high gives 480 / tan(45) = 480. The near plane lies there, and the extra 0.001
            // below puts the canvas just behind it, so content at depth 0 is not clipped.
            const float d = hb / std::tan(fieldOfView_ * 3.14159265358979f / 360.0f);
            const float far = farPlane_ > 0 ? farPlane_ : 2 * hb;
            P = engine->makeFrustum(-a / 2, a / 2, b / 2, -b / 2, d, far + d);
            V.translate(-a / 2, -b / 2, -d - 0.001f);
        } else {
            const float far = farPlane_ > 0 ? farPlane_ : 1;
            P = engine->makeOrthoFrustum(0, a, b, 0, -far, far);
        }
        // Flips y within the canvas height: for b = 480 the top row 0 goes to 480 and the bottom
        // to 0.
        C.scale(1, -1, 1);
        C.translate(0, b, 0);
    }

    projection_ = P * V;
    view_ = C;
}

// Stores the bare pointer without owning it, so a callback must be removed before it is deleted.
// Adding one twice has no further effect, as the container is a set.
void Application::addFrameCallback(FrameCallback* callback) {
    frameCallbacks_.insert(callback);
    frameCallbacksChanged_ = true;
}

void Application::removeFrameCallback(FrameCallback* callback) {
    frameCallbacks_.erase(callback);
    frameCallbacksChanged_ = true;
}

// Works on a snapshot, because listeners may create or destroy dispatchers and so change the
// global list. Dispatchers created during the broadcast do not get this event.
void Application::broadcastEvent(Event* event) {
    DispatcherRefs refs;
    // Reserved up front so that push_back cannot throw between taking a reference and recording
    // it, which would leak that reference.
    refs.list.reserve(EventDispatcher::allEventDispatchers_.size());
    for (EventDispatcher* d : EventDispatcher::allEventDispatchers_) {
        if (d->refCount() <= 0) continue;  // being destroyed: still listed until its base goes
        d->ref();
        refs.list.push_back(d);
    }
    for (EventDispatcher* d : refs.list) d->dispatchEvent(event);
}

// ---------------------------------------------------------------------------
// Release pools

ReleasePool* Application::pushReleasePool() {
    ReleasePool* pool;
    if (sparePools_.empty()) {
        pool = new ReleasePool();
    } else {
        pool = sparePools_.back();
        sparePools_.pop_back();
    }
    releasePools_.push_back(pool);
    return pool;
}

void Application::addToReleasePool(GReferenced* object) {
    if (!object) return;
    if (releasePools_.empty()) {
        // Dropping the reference now could destroy an object the caller still
        // uses; it is held until the pools next run empty.
        unpooled_.add(object);
        return;
    }
    releasePools_.back()->add(object);
}

void Application::popReleasePool(ReleasePool* pool) {
    // A pool that is not on the stack (popped with an outer one already) pops
    // nothing: popping on would release what outer passes still rely on.
    if (std::find(releasePools_.begin(), releasePools_.end(), pool) == releasePools_.end())
        return;
    // With pools A, B, C pushed in that order, popping B drains C, then B, and leaves A on the
    // stack.
    while (!releasePools_.empty()) {
        // Off the stack before its objects go, so that their destructors may
        // push, fill and pop pools of their own.
        ReleasePool* top = releasePools_.back();
        releasePools_.pop_back();
        top->drain();
        // Made spare only after draining; earlier, a destructor that pushes a pool could be given
        // the very one being emptied.
        sparePools_.push_back(top);
        if (top == pool) break;
    }
    if (releasePools_.empty()) unpooled_.drain();
}

// ---------------------------------------------------------------------------
// Input

void Application::mapInputPoint(int* x, int* y) const {
    const int W = hardwareWidth_, H = hardwareHeight_;
    int px = *x, py = *y, nx, ny;
    switch (hardwareOrientation_) {
        case eLandscapeLeft: nx = W - 1 - py; ny = px; break;
        case ePortraitUpsideDown: nx = W - 1 - px; ny = H - 1 - py; break;
        case eLandscapeRight: nx = py; ny = H - 1 - px; break;
        default: nx = px; ny = py; break;
    }
    px = nx;
    py = ny;
    switch (orientation_) {
        case eLandscapeLeft: nx = py; ny = W - 1 - px; break;
        case ePortraitUpsideDown: nx = W - 1 - px; ny = H - 1 - py; break;
        case eLandscapeRight: nx = H - 1 - py; ny = px; break;
        default: nx = px; ny = py; break;
    }
    *x = nx;
    *y = ny;
}

// As in the other input calls, the point is only turned here; the stage gets the logical scale and
// translation along with it.
void Application::mouseDown(int x, int y, int button) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->mouseDown(x, y, button, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                      logicalTranslateY_);
}

void Application::mouseUp(int x, int y, int button) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->mouseUp(x, y, button, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                    logicalTranslateY_);
}

void Application::mouseMove(int x, int y, int button) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->mouseMove(x, y, button, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                      logicalTranslateY_);
}

void Application::mouseHover(int x, int y, int button) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->mouseHover(x, y, button, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                       logicalTranslateY_);
}

void Application::mouseWheel(int x, int y, int wheel) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->mouseWheel(x, y, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                       logicalTranslateY_, wheel);
}

namespace {
// Changes the event in place, both the touch itself and the list of all touches. Each event must
// pass through once only, as a second pass would turn its points again.
void mapTouches(const Application* app, ginput_TouchEvent* event) {
    app->mapInputPoint(&event->touch.x, &event->touch.y);
    if (event->allTouches)
        for (int i = 0; i < event->allTouchesCount; ++i)
            app->mapInputPoint(&event->allTouches[i].x, &event->allTouches[i].y);
}
}  // namespace

void Application::touchesBegin(ginput_TouchEvent* event) {
    if (!stage_ || !event) return;
    mapTouches(this, event);
    stage_->touchesBegin(event, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                         logicalTranslateY_);
}

void Application::touchesMove(ginput_TouchEvent* event) {
    if (!stage_ || !event) return;
    mapTouches(this, event);
    stage_->touchesMove(event, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                        logicalTranslateY_);
}

void Application::touchesEnd(ginput_TouchEvent* event) {
    if (!stage_ || !event) return;
    mapTouches(this, event);
    stage_->touchesEnd(event, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                       logicalTranslateY_);
}

void Application::touchesCancel(ginput_TouchEvent* event) {
    if (!stage_ || !event) return;
    mapTouches(this, event);
    stage_->touchesCancel(event, logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                          logicalTranslateY_);
}

// Only the position is turned; pressure and tilt reach the stage as they came.
void Application::pentabletPress(int x, int y, int pointerType, int pressure, int tiltX,
                                 int tiltY, int tangentialPressure) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->pentabletPress(x, y, pointerType, pressure, tiltX, tiltY, tangentialPressure,
                           logicalScaleX_, logicalScaleY_, logicalTranslateX_, logicalTranslateY_);
}

void Application::pentabletMove(int x, int y, int pointerType, int pressure, int tiltX,
                                int tiltY, int tangentialPressure) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->pentabletMove(x, y, pointerType, pressure, tiltX, tiltY, tangentialPressure,
                          logicalScaleX_, logicalScaleY_, logicalTranslateX_, logicalTranslateY_);
}

void Application::pentabletRelease(int x, int y, int pointerType, int pressure, int tiltX,
                                   int tiltY, int tangentialPressure) {
    if (!stage_) return;
    mapInputPoint(&x, &y);
    stage_->pentabletRelease(x, y, pointerType, pressure, tiltX, tiltY, tangentialPressure,
                             logicalScaleX_, logicalScaleY_, logicalTranslateX_,
                             logicalTranslateY_);
}

void Application::keyDown(int keyCode, int realCode) {
    if (stage_) stage_->keyDown(keyCode, realCode);
}

void Application::keyUp(int keyCode, int realCode) {
    if (stage_) stage_->keyUp(keyCode, realCode);
}
