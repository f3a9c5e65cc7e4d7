#pragma once
// The root sprite of a project's scene: sends one enter-frame event per frame to
// every listening sprite, and each input event to the listening sprites of its
// tree, frontmost first, until a listener stops it.
#include <vector>

#include "sprite.h"

class Event;
struct ginput_TouchEvent;

class Stage : public Sprite {
public:
    explicit Stage(Application* application);
    ~Stage() override;

    bool isStageRoot() const override { return true; }

    void enterFrame(int deltaFrameCount, double lastFrameRenderTime);

    void mouseDown(int x, int y, int button, float sx, float sy, float tx, float ty);
    void mouseUp(int x, int y, int button, float sx, float sy, float tx, float ty);
    void mouseMove(int x, int y, int button, float sx, float sy, float tx, float ty);
    void mouseHover(int x, int y, int button, float sx, float sy, float tx, float ty);
    void mouseWheel(int x, int y, float sx, float sy, float tx, float ty, int wheel);

    void touchesBegin(ginput_TouchEvent* event, float sx, float sy, float tx, float ty);
    void touchesMove(ginput_TouchEvent* event, float sx, float sy, float tx, float ty);
    void touchesEnd(ginput_TouchEvent* event, float sx, float sy, float tx, float ty);
    void touchesCancel(ginput_TouchEvent* event, float sx, float sy, float tx, float ty);

    void keyDown(int keyCode, int realCode);
    void keyUp(int keyCode, int realCode);

    void pentabletPress(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                        int tangentialPressure, float sx, float sy, float tx, float ty);
    void pentabletMove(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                       int tangentialPressure, float sx, float sy, float tx, float ty);
    void pentabletRelease(int x, int y, int pointerType, int pressure, int tiltX, int tiltY,
                          int tangentialPressure, float sx, float sy, float tx, float ty);

    void setInputListenersDirty() { inputListenersDirty_ = true; }
    bool inputListenersDirty() const { return inputListenersDirty_; }
    // Frontmost first; rebuilt at the next input when dirty.
    const std::vector<Sprite*>& inputListeners() const { return inputListeners_; }

private:
    void dispatchInput(Event* event);
    void rebuildInputListeners();

    double startTime_;
    double lastTime_;
    int lastFrameCount_;
    std::vector<Sprite*> inputListeners_;  // no references held
    bool inputListenersDirty_;
};
