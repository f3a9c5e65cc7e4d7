#pragma once
// The player's process set-up for the canvas tests: the Qt application, the
// file-system drives and platform modules as the player starts them, a private
// working root (XDG_RUNTIME_DIR points at a fresh folder) and a log that the
// tests can read. A canvas lives in a small test window of its own.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class GLCanvas;

namespace canvastest {

// Runs the event loop for a moment (the canvas's timer, link and painting).
void pump();
// Pumps until the predicate holds or the timeout passes; returns the predicate.
template <typename Pred>
bool pumpUntil(Pred pred, double timeoutSeconds = 10);

// A TCP port on 127.0.0.1 that nobody listens on right now.
uint16_t freePort();

// Log lines written since the last clearLog().
std::vector<std::string> logLines();
void clearLog();
bool logContains(const std::string& text);

// The fresh folder the working root lives in (XDG_RUNTIME_DIR).
std::string runtimeDir();
// A fresh empty folder for a test.
std::string makeTempDir();
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path, bool* ok = nullptr);
bool exists(const std::string& path);

// A window holding one canvas that serves the link on `port`, shown and with
// its Lua state built.
class CanvasWindow {
public:
    explicit CanvasWindow(uint16_t port);
    ~CanvasWindow();
    GLCanvas* canvas() const { return canvas_; }
    uint16_t port() const { return port_; }

private:
    QWidget window_;
    GLCanvas* canvas_;
    uint16_t port_;
};

double monotonicNow();

template <typename Pred>
bool pumpUntil(Pred pred, double timeoutSeconds)
{
    const double deadline = monotonicNow() + timeoutSeconds;
    while (!pred()) {
        if (monotonicNow() > deadline)
            return pred();
        pump();
    }
    return true;
}

}  // namespace canvastest
