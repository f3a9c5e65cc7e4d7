#pragma once
// Seconds of the platform clock counted only while running, so that every timer
// of a scene can be paused and resumed together.

class PausableClock {
public:
    PausableClock();  // running, counting from now
    double elapsed();  // reads the platform clock; the seconds counted so far
    void pause();
    void resume();
    bool running() const { return running_; }

private:
    bool running_;
    double lastReading_;
    double accumulated_;
};
