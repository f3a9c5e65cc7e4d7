/*
 * Numbers events from a shared counter and resolves type names to integer ids through StringId
 * only when asked. The named types and the events start at -1 and cache their own results.
 */
#include "event.h"

#include "stringid.h"

int Event::s_uniqueid_ = 0;

EventType Event::ENTER_FRAME = {"enterFrame", -1};
EventType Event::SOUND_COMPLETE = {"complete", -1};
EventType Event::ADDED_TO_STAGE = {"addedToStage", -1};
EventType Event::REMOVED_FROM_STAGE = {"removedFromStage", -1};
EventType Event::APPLICATION_START = {"applicationStart", -1};
EventType Event::APPLICATION_EXIT = {"applicationExit", -1};
EventType Event::APPLICATION_SUSPEND = {"applicationSuspend", -1};
EventType Event::APPLICATION_RESUME = {"applicationResume", -1};
EventType Event::APPLICATION_BACKGROUND = {"applicationBackground", -1};
EventType Event::APPLICATION_FOREGROUND = {"applicationForeground", -1};
EventType Event::APPLICATION_RESIZE = {"applicationResize", -1};
EventType Event::MEMORY_WARNING = {"memoryWarning", -1};

int EventType::typeId() {
    if (id == -1) id = StringId::instance()->id(name);
    return id;
}

static int nextUniqueId() {
    int id = Event::s_uniqueid_;
    // Unsigned step: the counter wraps instead of overflowing.
    Event::s_uniqueid_ = static_cast<int>(static_cast<unsigned>(id) + 1u);
    // The value before the step is handed out, so numbering starts at 0.
    return id;
}

Event::Event(const EventType& type) : Event(type.name) {}

Event::Event(const char* typeName)
    : stop_(false), type_(typeName), typeid_(-1), target_(nullptr), uniqueid_(nextUniqueId()) {}

// `this` is an Event* here, which selects visit(Event*); a derived kind must override accept() to
// reach its own visit.
void Event::accept(EventVisitor* v) { v->visit(this); }

int Event::typeId() {
    if (typeid_ == -1) typeid_ = StringId::instance()->id(type_);
    return typeid_;
}
