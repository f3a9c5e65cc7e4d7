#pragma once
// The engine side of one running project: the simulated device, the project's
// logical size and how it maps onto the device, the stage, the timers, the
// release pools, the frame tick and the frame render.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "2dsg/render/matrix4x4.h"
#include "releasepool.h"
#include "texturefactory.h"
#include "timerscheduler.h"

class Event;
class GReferenced;
class Stage;
struct ginput_TouchEvent;

// Fixed underlying types: values from a project or the IDE outside the named
// ones are legal and handled ("any other value"), never undefined.
enum Orientation : int {
    ePortrait = 0,            // "portrait"
    eLandscapeLeft = 1,       // "landscapeLeft"
    ePortraitUpsideDown = 2,  // "portraitUpsideDown"
    eLandscapeRight = 3,      // "landscapeRight"
};

enum ScaleMode : int {
    eNoScale = 0,       // "noScale"
    eCenter = 1,        // "center"
    ePixelPerfect = 2,  // "pixelPerfect"
    eLetterbox = 3,     // "letterbox"
    eCrop = 4,          // "crop"
    eStretch = 5,       // "stretch"
    eFitWidth = 6,      // "fitWidth"
    eFitHeight = 7,     // "fitHeight"
};

// Called once per frame by the application's frame tick.
class FrameCallback {
public:
    virtual ~FrameCallback() {}
    virtual void onFrame() = 0;
};

struct ImageScaleEntry {
    const char* suffix;  // into the stored list's text; null for the plain file
    float scale;
    float threshold;
};

class Application {
public:
    Application();
    ~Application();

    // Geometry. Setters marked (*) recompute the logical transform.
    void setHardwareDimensions(int width, int height);  // (*)
    void setLogicalDimensions(int width, int height);   // (*)
    void setScaleMode(ScaleMode mode);                  // (*)
    void setOrientation(Orientation orientation);       // (*)
    void setHardwareOrientation(Orientation orientation);
    void setDeviceOrientation(Orientation orientation);
    Orientation getOrientation() const { return orientation_; }
    Orientation getHardwareOrientation() const { return hardwareOrientation_; }
    Orientation getDeviceOrientation() const { return deviceOrientation_; }
    ScaleMode getScaleMode() const { return scaleMode_; }
    int getLogicalWidth() const { return logicalWidth_; }    // as set, not swapped
    int getLogicalHeight() const { return logicalHeight_; }
    int getHardwareWidth() const { return hardwareWidth_; }
    int getHardwareHeight() const { return hardwareHeight_; }
    float getLogicalScaleX() const { return logicalScaleX_; }
    float getLogicalScaleY() const { return logicalScaleY_; }
    float getLogicalTranslateX() const { return logicalTranslateX_; }
    float getLogicalTranslateY() const { return logicalTranslateY_; }
    // fov in degrees, clamped to 0..179 (0 = orthographic); far <= 0 = default.
    // Takes effect at the next rebuild of projection and view.
    void configureFrustum(float fieldOfView, float farPlane);
    float getFieldOfView() const { return fieldOfView_; }
    float getFarPlane() const { return farPlane_; }

    // Device pixels per canvas pixel, written by the host; 0 reads as 1. Does not
    // by itself rebuild projection and view.
    void setCanvasScale(float scale) { canvasScale_ = scale; }
    float getCanvasScale() const { return canvasScale_; }

    void setBackgroundColor(float r, float g, float b);
    void getBackgroundColor(float* r, float* g, float* b) const;
    void setClearColorBuffer(bool clear) { clearColorBuffer_ = clear; }
    bool getClearColorBuffer() const { return clearColorBuffer_; }

    // Image variants: {suffix, scale} pairs, e.g. {"@2x", 2}.
    void setImageScales(const std::vector<std::pair<std::string, float>>& scales);
    const std::vector<std::pair<std::string, float>>& getImageScales() const {
        return imageScales_;
    }
    const std::vector<ImageScaleEntry>& imageScaleTable() const { return imageScaleTable_; }
    // The suffix of the first variant of fileName that suits the current scale
    // and exists (null for the plain file), and its scale.
    const char* findImageSuffix(const char* fileName, float* scale) const;

    // Scene and frame.
    void createScene();   // the one ShaderEngine (when none exists) and a new Stage
    void destroyScene();  // timers, HTTP requests, the built-in font and the stage; the engine stays
    Stage* getStage() const { return stage_; }
    void tickFrame();
    void clearBackground();
    void renderFrame(int unused = 0);
    double getLastFrameRenderTime() const { return lastFrameRenderTime_; }

    void addFrameCallback(FrameCallback* callback);
    void removeFrameCallback(FrameCallback* callback);

    // Delivers the event to every live dispatcher (stop flag ignored).
    void broadcastEvent(Event* event);

    // Release pools.
    ReleasePool* pushReleasePool();
    // Takes over one reference the caller already holds.
    void addToReleasePool(GReferenced* object);
    // Pops down to and including `pool`; a pool no longer on the stack pops nothing.
    void popReleasePool(ReleasePool* pool);
    size_t releasePoolDepth() const { return releasePools_.size(); }

    TimerScheduler* getTimerScheduler() { return &timerScheduler_; }
    // The texture store of this project.
    TextureFactory* getTextureFactory() { return &textureFactory_; }

    // The built-in font, made on first use by the fonts layer; null until then.
    GReferenced* builtinFont() const { return builtinFont_; }
    // Takes over one reference on `font` (releasing a font held before);
    // destroyScene releases it.
    void setBuiltinFont(GReferenced* font);

    // Input from the platform library, in hardware pixels of the turned screen.
    void mouseDown(int x, int y, int button);
    void mouseUp(int x, int y, int button);
    void mouseMove(int x, int y, int button);
    void mouseHover(int x, int y, int button);
    void mouseWheel(int x, int y, int wheel);
    void touchesBegin(ginput_TouchEvent* event);
    void touchesMove(ginput_TouchEvent* event);
    void touchesEnd(ginput_TouchEvent* event);
    void touchesCancel(ginput_TouchEvent* event);
    void pentabletPress(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                        int tangentialPressure);
    void pentabletMove(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                       int tangentialPressure);
    void pentabletRelease(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                          int tangentialPressure);
    void keyDown(int keyCode, int realCode);
    void keyUp(int keyCode, int realCode);

    // The input mapping: hardware orientation, then the project's orientation.
    void mapInputPoint(int* x, int* y) const;

    // Projection x view and the logical-to-window map of the last rebuild.
    const Matrix4x4& getProjection() const { return projection_; }
    const Matrix4x4& getView() const { return view_; }
    bool transformChanged() const { return transformChanged_; }

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    void updateLogicalTransform();
    void rebuildProjectionAndView();
    float effectiveCanvasScale() const;

    // First of the members: built first, destroyed last.
    TextureFactory textureFactory_;
    Stage* stage_;
    Orientation orientation_;
    Orientation hardwareOrientation_;
    Orientation deviceOrientation_;
    int hardwareWidth_, hardwareHeight_;
    int logicalWidth_, logicalHeight_;
    ScaleMode scaleMode_;
    float logicalScaleX_, logicalScaleY_, logicalTranslateX_, logicalTranslateY_;
    float fieldOfView_;
    float farPlane_;
    bool transformChanged_;
    Matrix4x4 projection_;
    Matrix4x4 view_;
    int fpsFrameCount_;
    double fpsStartTime_;
    double lastFrameRenderTime_;
    bool clearColorBuffer_;
    GReferenced* builtinFont_;  // one reference held; made by the fonts layer
    float canvasScale_;
    std::vector<std::pair<std::string, float>> imageScales_;
    std::vector<ImageScaleEntry> imageScaleTable_;
    std::set<FrameCallback*> frameCallbacks_;
    bool frameCallbacksChanged_;
    float backgroundR_, backgroundG_, backgroundB_;
    TimerScheduler timerScheduler_;
    std::vector<ReleasePool*> releasePools_;
    std::vector<ReleasePool*> sparePools_;
    ReleasePool unpooled_;  // objects handed over while no pool was pushed
};
