#pragma once
// The OpenGL canvas that fills the main window: it owns the Lua host, the IDE
// link server and the error dialog; it paces frames with a 1 ms timer against
// the clock, polls the link once per due frame and runs the IDE's commands,
// paints each frame, turns every Lua error into a stopped project, and feeds
// mouse, wheel, key, tablet and touch input to the platform library in
// hardware pixels. Everything runs on the GUI thread.
#include <QGLWidget>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "errordialog.h"
#include "projectfolder.h"

class ErrorStatus;
class LuaApplication;
class NetworkServer;
class QTimer;
struct EventType;
struct NetworkEvent;

// What the information overlay is drawn with (see GLCanvas::setInfoOverlay).
struct InfoOverlayParams {
    int hardwareWidth;
    int hardwareHeight;
    int zoomPercent;
    int logicalWidth;
    int logicalHeight;
    bool running;  // a project runs and draw information is on
    float canvasColor[3];
    float infoColor[3];
};
typedef void (*InfoOverlayFunc)(const InfoOverlayParams& params);

class GLCanvas : public QGLWidget {
    Q_OBJECT

public:
    explicit GLCanvas(QWidget* parent = nullptr);
    ~GLCanvas() override;

    // Canvas scale = 100 / (zoom percent x device pixel ratio); input
    // coordinates are multiplied by scale x device pixel ratio.
    void setScale(float scale);
    // Frames per second; 0 or less runs a frame at every timer tick (as does
    // any rate above the timer's 1000). Pacing restarts from the present.
    void setFps(int fps);
    void setDrawInfos(bool drawInfos);
    void setCanvasColor(float r, float g, float b);
    void setInfoColor(float r, float g, float b);
    void setHardwareOrientation(int orientation);
    void setHardwareDimensions(int width, int height);

    // The text, then "\n", to the IDE as print output (dropped while no IDE is
    // connected).
    static void printLine(const char* text);
    static void printLine(const QString& text);

    // The IDE's stop command: ends the project, rebuilds the Lua state and
    // undoes what the project changed of the window.
    void stop();

    // A folder to play at the next poll step: the absolute path of a project
    // working folder (Open Project, Restart). Emptied once played.
    QString pendingProjectFolder;
    void setPendingProjectFolder(const QString& folder) { pendingProjectFolder = folder; }

    // Folder play: the properties and Lua file list stored in `folder`, with
    // the Lua files taken from the "resource" folder of the working folder of
    // the folder's name.
    void playProjectFolder(const QString& folder);

    // The drawer of the information overlay; null (the default) draws nothing.
    static void setInfoOverlay(InfoOverlayFunc overlay);

    bool isRunning() const { return running_; }
    const QString& projectName() const { return projectName_; }
    int fps() const { return fps_; }
    ErrorDialog* errorDialog() { return &errorDialog_; }
    LuaApplication* luaApplication() const { return application_; }
    NetworkServer* linkServer() const { return server_; }
    // The working folder of the open project and its resource folder; "" while
    // no project is open.
    const std::string& workingFolder() const { return workingFolder_; }
    const std::string& resourceFolder() const { return resourceDirectory_; }
    const projectfolder::DigestMap& digests() const { return md5_; }

    // Counters of the frame loop: poll steps run, link ticks run, repaints.
    int64_t pollSteps() const { return pollSteps_; }
    int64_t linkTicks() const { return linkTicks_; }
    int64_t paints() const { return paints_; }
    // Seconds spent in poll steps (the IDE's commands included), in the IDE's
    // commands alone, and in repaints.
    double pollSeconds() const { return pollSeconds_; }
    double commandSeconds() const { return commandSeconds_; }
    double paintSeconds() const { return paintSeconds_; }

signals:
    void projectNameChanged(const QString& projectName);

public slots:
    void onTimer();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    // One poll step; with dispatch false only the link is served (teardown).
    void pollStep(bool dispatch);
    void paintFrame();
    void handleMessage(const std::vector<char>& message);

    void createFolder(const std::string& name);
    void writeFile(const char* data, size_t size);
    void playMessage(const std::vector<char>& message);
    void sendFileList();
    void setProjectName(const std::string& name);
    void deleteFile(const std::string& name);
    void propertiesMessage(const std::vector<char>& message);

    void playFromMessage(const std::vector<std::string>& names);
    void loadLuaFiles(const std::vector<std::string>& names);
    void applyProperties(const projectfolder::ProjectProperties& properties);
    void updateDigest(const std::string& name);
    void saveDigests();
    void loadDigests();

    // The host path of a name from the IDE, or "" (with a log line) when the
    // name is refused or would lie outside the resource folder.
    std::string resolveProjectPath(const std::string& name, bool followLast, const char* what);
    // Opens the working folder of `name` and points the file system's drives
    // at it; false (with a log line) when it cannot.
    bool openProject(const std::string& name, bool makeResource);

    void endRunWithError(const ErrorStatus& status);
    // The message in the error dialog, shown, and to the IDE with a newline.
    void reportError(const QString& text);
    void reportError(const char* utf8);
    void rebuildState();
    void pushHardwareSettings();
    void broadcast(EventType& type, ErrorStatus* status);
    bool makeHostCurrent();
    void presentPending();

    static void printToIde(const char* text, int length, void* data);

    // Frame loop and host.
    LuaApplication* application_ = nullptr;
    NetworkServer* server_ = nullptr;
    ErrorDialog errorDialog_;
    std::string workingFolder_;
    int hardwareOrientation_ = 0;
    int hardwareWidth_ = 320;
    int hardwareHeight_ = 480;
    bool playerMode_ = true;
    std::string resourceDirectory_;
    std::string md5FileName_;
    int fps_ = 60;
    double lastFrameTime_ = 0;
    QString projectName_;
    bool running_ = false;
    projectfolder::DigestMap md5_;
    float canvasScale_ = 1;
    float inputScale_ = 1;
    bool drawInfos_ = false;
    float canvasColor_[3] = {1, 1, 1};
    float infoColor_[3] = {0, 0, 0};
    bool pressed_[5] = {false, false, false, false, false};

    bool glReady_ = false;
    // A frame drawn and flushed but not yet shown: the rasteriser finishes it
    // while the next frame's update runs.
    bool presentPending_ = false;
    QTimer* timer_ = nullptr;
    int64_t pollSteps_ = 0;
    int64_t linkTicks_ = 0;
    int64_t paints_ = 0;
    double pollSeconds_ = 0;
    double commandSeconds_ = 0;
    double paintSeconds_ = 0;
};
