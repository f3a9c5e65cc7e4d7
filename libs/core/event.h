#pragma once
// The base event, the named event types and the visitor that tells event kinds apart.

class EventDispatcher;
class EventVisitor;

// A named event type. `id` is -1 until first needed; `typeId()` resolves it once
// through StringId and caches it in the record.
struct EventType {
    const char* name;
    int id;
    int typeId();
};

class Event {
public:
    explicit Event(const EventType& type);  // stop false, id -1, no target, next unique id
    explicit Event(const char* typeName);  // the name is not copied: it must outlive the event
    virtual ~Event() {}
    virtual void accept(EventVisitor* v);  // kind 0

    const char* type() const { return type_; }
    // The event's own cache: resolved from the name on first use, never copied from the EventType.
    int typeId();
    EventDispatcher* target() const { return target_; }
    void setTarget(EventDispatcher* t) { target_ = t; }
    int uniqueId() const { return uniqueid_; }
    void stopPropagation() { stop_ = true; }
    bool propagationStopped() const { return stop_; }

    // Process-wide counter; read and incremented by every new event (wraps, never overflows).
    static int s_uniqueid_;

    static EventType ENTER_FRAME;             // "enterFrame"
    static EventType SOUND_COMPLETE;          // "complete"
    static EventType ADDED_TO_STAGE;          // "addedToStage"
    static EventType REMOVED_FROM_STAGE;      // "removedFromStage"
    static EventType APPLICATION_START;       // "applicationStart"
    static EventType APPLICATION_EXIT;        // "applicationExit"
    static EventType APPLICATION_SUSPEND;     // "applicationSuspend"
    static EventType APPLICATION_RESUME;      // "applicationResume"
    static EventType APPLICATION_BACKGROUND;  // "applicationBackground"
    static EventType APPLICATION_FOREGROUND;  // "applicationForeground"
    static EventType APPLICATION_RESIZE;      // "applicationResize"
    static EventType MEMORY_WARNING;          // "memoryWarning"

private:
    bool stop_;
    const char* type_;
    int typeid_;
    EventDispatcher* target_;  // no reference held
    int uniqueid_;
};

class EnterFrameEvent;
class MouseEvent;
class TouchEvent;
class PenTabletEvent;
class TimerEvent;
class StageOrientationEvent;
class ErrorEvent;
class ProgressEvent;
class KeyboardEvent;
class CompleteEvent;
class LuaEvent;

// Thirteen visits, one per kind (6 is kept free). No virtual destructor by design:
// visitors live on the stack of whoever asks.
class EventVisitor {
public:
    virtual void visit(Event* e) = 0;                  // 0
    virtual void visit(EnterFrameEvent* e) = 0;        // 1
    virtual void visit(MouseEvent* e) = 0;             // 2
    virtual void visit(TouchEvent* e) = 0;             // 3
    virtual void visit(PenTabletEvent* e) = 0;         // 4
    virtual void visit(TimerEvent* e) = 0;             // 5
    virtual void visitReserved6() {}                   // 6: no class
    virtual void visit(StageOrientationEvent* e) = 0;  // 7
    virtual void visit(ErrorEvent* e) = 0;             // 8
    virtual void visit(ProgressEvent* e) = 0;          // 9
    virtual void visit(KeyboardEvent* e) = 0;          // 10
    virtual void visit(CompleteEvent* e) = 0;          // 11
    virtual void visit(LuaEvent* e, void* extra) = 0;  // 12

protected:
    ~EventVisitor() = default;
};
