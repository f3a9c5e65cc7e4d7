#pragma once
// A sprite that plays a timeline: entries each show one sprite during a range of
// frames (or milliseconds) and may tween its properties along easing curves.
// The timeline's sprites are not children: the clip draws those active at the
// current frame itself, in the order they became active. Stop and goto actions
// take effect one step after their frame was reached; stopping at a stop action
// or at the last frame sends "complete" to the clip's own listeners.
#include <map>
#include <string_view>
#include <vector>

#include "easing.h"
#include "sprite.h"

class EnterFrameEvent;
class ErrorStatus;

// One tweened property of a timeline entry.
struct TweenParameter {
    // The property id is the StringId id of the name (2..19 are sprite
    // properties; other ids change nothing); the easing is the curve of
    // `easing` (easingFunction: any id outside 21..64 is linear).
    TweenParameter(const char* property, float start, float end, int easing);
    TweenParameter(std::string_view property, float start, float end, int easing);

    int property;
    float start;
    float end;
    EasingFunction easing;
};

class MovieClip : public Sprite {
public:
    enum Kind { eFrame = 0, eTime = 1 };  // time: the frame numbers are milliseconds

    MovieClip(int kind, Application* application);
    ~MovieClip() override;

    // Appends an entry showing `sprite` from `start` to `end` (inclusive), taking
    // one reference on it. Refused, with nothing added: for a time clip start or
    // end below 0 (2104); for a frame clip start or end below 1 (2100); then end
    // before start (2101). The code goes to *status when status is not null.
    void addFrame(int start, int end, Sprite* sprite, const std::vector<TweenParameter>& tweens,
                  ErrorStatus* status = nullptr);
    void setStopAction(int frame);
    void setGotoAction(int frame, int destination);
    void clearAction(int frame);

    // Once, after the last addFrame: indexes the timeline, shows the first
    // frame (1, or 0 for a time clip) and plays.
    void finalize();

    void play();
    void stop();
    void gotoAndPlay(int frame);
    void gotoAndStop(int frame);

    // The enter-frame listener while playing: one step for a frame clip, one
    // per elapsed millisecond (at most 1000) for a time clip.
    void onEnterFrame(EnterFrameEvent* event);

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    int kind() const { return kind_; }
    int currentFrame() const { return currentFrame_; }
    int lastFrame() const { return lastFrame_; }
    bool isPlaying() const { return playing_; }
    // Sprites shown at the current frame, in the order they became active.
    const std::vector<Sprite*>& activeSprites() const { return activeSprites_; }
    size_t entryCount() const { return entries_.size(); }

    // Most steps a time clip makes in one enter-frame event.
    static const int kMaxStepsPerFrame = 1000;

private:
    struct Entry {
        int start;
        int end;
        Sprite* sprite;  // one reference held
        std::vector<TweenParameter> tweens;
    };

    void gotoFrame(int frame);
    void step();
    void applyTweens();
    void addActive(Sprite* sprite);
    void releaseActive(Sprite* sprite);
    void completeAndStop();

    int kind_;
    double timeOrigin_;  // clock seconds of the last whole millisecond stepped
    int currentFrame_;
    int lastFrame_;
    bool playing_;
    bool skipNextStep_;
    std::vector<Entry> entries_;
    std::map<int, std::vector<size_t>> entriesByStart_;  // indices into entries_
    std::map<int, std::vector<size_t>> activeByEnd_;     // entries active at currentFrame_
    std::map<int, int> actions_;                         // -1 stop, else go to that frame
    std::map<Sprite*, int> activeCount_;
    std::vector<Sprite*> activeSprites_;  // no references held
    // A timeline sprite may be an ancestor of the clip; these end the loop
    // that drawing or measuring it would otherwise be.
    bool drawing_;
    mutable bool measuring_;
};
