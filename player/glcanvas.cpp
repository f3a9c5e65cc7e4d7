/*
 * Runs a Lua project inside an OpenGL widget and links it to the IDE. A timer paces the work: each
 * due tick polls the link, carries out the messages that arrived and requests a repaint, and the
 * repaint advances the Lua state, draws it and swaps buffers. Messages open a project folder,
 * change its files, set properties, and start or stop a run; a folder play repeats a run from the
 * two files saved by earlier messages. running_ tells whether a project has been started.
 * Stopping, a failing frame or new properties replace the whole Lua state, which needs a current
 * GL context and has the stored hardware settings applied again.
 */
#include <GL/glew.h>

#include "glcanvas.h"

#include "2dsg/errorstatus.h"
#include "2dsg/render/shaderengine.h"
#include "libs/core/event.h"
#include "libs/platform/ginput.h"
#include "libs/platform/glog.h"
#include "libs/vfs/gpath.h"
#include "luabinding/bindall.h"
#include "luabinding/luaapplication.h"
#include "luabinding/physics/box2dbinder2.h"
#include "player/link/messagebuffer.h"
#include "player/link/networkserver.h"
#include "util/platformutil.h"

#include <QDir>
#include <QEvent>
#include <QHostInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <unistd.h>

using namespace projectfolder;

namespace {

// The link server the print sink reaches; the canvas's while it exists.
NetworkServer* s_currentServer = nullptr;
// Shared by all canvases. While it is null, paintFrame draws no overlay.
InfoOverlayFunc s_infoOverlay = nullptr;

// A poll step polls the link again while its traffic stays at or under this.
constexpr int64_t kPollBudget = 1024;

// Converts by truncating toward zero: -1.7 becomes -1 and 3e9 becomes 1000000000. The first test
// is negated so that NaN, for which every ordered comparison is false, also enters that branch and
// becomes 0; casting it directly would be undefined.
int toInt(double v)
{
    // Coordinates far outside any screen are clamped rather than overflowing.
    if (!(v > -1e9))
        return v != v ? 0 : -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int>(v);
}

// The engine made with each state merges runs of sprites that share texture,
// colour and state into one GPU draw; renderFrame flushes before the swap.
void enableDrawMerging()
{
    // Callers come here even after a start-up that failed and was only logged, so the engine is
    // tested first.
    if (ShaderEngine::engine)
        ShaderEngine::engine->setDrawMerging(true);
}

std::string utf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

GLCanvas::GLCanvas(QWidget* parent) : QGLWidget(parent), errorDialog_(nullptr)
{
    // QGLWidget would otherwise swap after every paintGL. paintFrame decides itself whether to
    // swap at once or hold the frame back.
    setAutoBufferSwap(false);
    setAttribute(Qt::WA_AcceptTouchEvents);
    for (int i = 1; i <= 4; ++i)
        pressed_[i] = false;
    // Moves then arrive with no button down as well, which mouseMoveEvent turns into hover calls.
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    playerMode_ = true;

    // The "box2d" module lives above the Lua host; every state the host builds gets it.
    setPhysicsModuleRegistration(registerBox2DBinder2);
    // Created before the setters below run, since setScale and the hardware setters ask it whether
    // it is initialized.
    application_ = new LuaApplication;
    application_->setPlayerMode(true);
    application_->enableErrorReporting();
    application_->setPrintFunc(printToIde, nullptr);

    const QByteArray hostName = QHostInfo::localHostName().toUtf8();
    server_ = new NetworkServer(NetworkServer::kDefaultPort, hostName.constData());
    running_ = false;
    // printToIde is static and is registered with a null data pointer, so this is how it finds the
    // server.
    s_currentServer = server_;

    lastFrameTime_ = clockSeconds();
    inputScale_ = devicePixelRatio();
    setHardwareOrientation(0);
    setHardwareDimensions(320, 480);
    fps_ = 60;
    lastFrameTime_ = clockSeconds();
    setScale(1);
    drawInfos_ = false;
    setCanvasColor(1, 1, 1);
    setInfoColor(0, 0, 0);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &GLCanvas::onTimer);
    // The timer ticks far more often than frames are due, every 1 ms against about 16.7 ms at 60
    // fps; onTimer drops the early ticks.
    timer_->start(1);
}

GLCanvas::~GLCanvas()
{
    // The order matters here. With the timer stopped no new frame begins, the exit event runs
    // while both the Lua state and the link still exist, and the application goes before the
    // server, so a print during its teardown still finds a server to send to.
    timer_->stop();
    if (running_) {
        ErrorStatus status;
        broadcast(Event::APPLICATION_EXIT, &status);
        if (status.failed())
            reportError(status.message());
        running_ = false;
    }
    // Flush what is queued for the IDE; nothing new is started this late.
    pollStep(false);

    makeHostCurrent();
    application_->deinitialize();
    delete application_;
    application_ = nullptr;

    delete server_;
    server_ = nullptr;
    s_currentServer = nullptr;
}

// ---------------------------------------------------------------------------
// Settings

void GLCanvas::setScale(float scale)
{
    canvasScale_ = scale;
    // Qt reports positions in device-independent pixels, and the input handlers multiply them by
    // this factor. With scale 2 and a pixel ratio of 1.5 the factor is 3, so x = 10 is passed on
    // as 30.
    inputScale_ = scale * devicePixelRatio();
    if (application_->isInitialized())
        application_->setScale(scale);
}

// The frame grid restarts now, so the first frame at the new rate is due one period later. Zero or
// a negative value turns pacing off, and every timer tick then polls and repaints.
void GLCanvas::setFps(int fps)
{
    fps_ = fps;
    lastFrameTime_ = clockSeconds();
}

void GLCanvas::setDrawInfos(bool drawInfos) { drawInfos_ = drawInfos; }

void GLCanvas::setCanvasColor(float r, float g, float b)
{
    canvasColor_[0] = r;
    canvasColor_[1] = g;
    canvasColor_[2] = b;
}

void GLCanvas::setInfoColor(float r, float g, float b)
{
    infoColor_[0] = r;
    infoColor_[1] = g;
    infoColor_[2] = b;
}

void GLCanvas::setHardwareOrientation(int orientation)
{
    hardwareOrientation_ = orientation;
    // The value is stored in either case; a state initialized later gets it from
    // pushHardwareSettings.
    if (application_->isInitialized())
        application_->setHardwareOrientation(static_cast<Orientation>(orientation));
}

void GLCanvas::setHardwareDimensions(int width, int height)
{
    hardwareWidth_ = width;
    hardwareHeight_ = height;
    if (application_->isInitialized())
        application_->setHardwareDimensions(width, height);
}

void GLCanvas::setInfoOverlay(InfoOverlayFunc overlay) { s_infoOverlay = overlay; }

// Must follow every initialize, since a new state has not been given the canvas's orientation,
// dimensions and scale. It does nothing when start-up failed.
void GLCanvas::pushHardwareSettings()
{
    if (!application_->isInitialized())
        return;
    application_->setHardwareOrientation(static_cast<Orientation>(hardwareOrientation_));
    application_->setHardwareDimensions(hardwareWidth_, hardwareHeight_);
    application_->setScale(canvasScale_);
}

// ---------------------------------------------------------------------------
// Print output to the IDE

void GLCanvas::printToIde(const char* text, int length, void* /*data*/)
{
    if (!s_currentServer || !text)
        return;
    // A negative length means the text ends at its NUL. Otherwise length counts the bytes, and
    // NULs among them are sent too.
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // Text over this limit is dropped whole, not cut.
    if (n > static_cast<size_t>(NetworkEndpoint::kMaxFrameSize) - 64)
        return;
    // The message is a kind byte, the text and a closing NUL, so "ab" takes 4 bytes.
    std::vector<char> message(n + 2);
    message[0] = kPrintText;
    std::memcpy(message.data() + 1, text, n);
    message[n + 1] = '\0';
    s_currentServer->send(message.data(), static_cast<int>(message.size()));
}

// Text and newline travel as two messages, so the newline is still sent when the text is over the
// size limit. A null text prints an empty line.
void GLCanvas::printLine(const char* text)
{
    printToIde(text ? text : "", -1, nullptr);
    printToIde("\n", -1, nullptr);
}

void GLCanvas::printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    printToIde(bytes.constData(), bytes.size(), nullptr);
    printToIde("\n", -1, nullptr);
}

// ---------------------------------------------------------------------------
// The frame loop

void GLCanvas::onTimer()
{
    const double now = clockSeconds();
    if (fps_ <= 0) {
        lastFrameTime_ = now;
        timerEvent(nullptr);
        return;
    }
    const double period = static_cast<float>(1.0 / fps_);
    double next = lastFrameTime_ + period;
    // The frame is not due yet; a later tick of the timer tries again.
    if (now <= next)
        return;
    if (now > next + period) {
        // Late periods are skipped, not caught up: the frame lands on the grid
        // point from which now lies within one period.
        const double skip = std::floor((now - next) / period) - 1;
        if (skip > 0)
            next += skip * period;
        // At 10 fps with next at 0.1 and now at 0.57, floor(4.7) - 1 skips 3 periods to 0.4, and
        // one turn of this loop reaches 0.5. Holding back one period in the division keeps its
        // rounding from carrying next past now; the comparison here settles the last step.
        while (now > next + period)
            next += period;
    }
    // The grid point is stored, not now, so a tick that comes a little late does not shift the
    // frames after it.
    lastFrameTime_ = next;
    timerEvent(nullptr);
}

// The event is not read, which lets onTimer pass null.
void GLCanvas::timerEvent(QTimerEvent* /*event*/) { pollStep(true); }

// With dispatch false the link is still ticked, but received messages are dropped, no pending
// folder is played and no repaint is requested. The destructor relies on this.
void GLCanvas::pollStep(bool dispatch)
{
    ++pollSteps_;
    const double start = clockSeconds();
    int64_t total = 0;
    for (;;) {
        if (dispatch && !pendingProjectFolder.isEmpty()) {
            const QString folder = pendingProjectFolder;
            // Cleared before the call, so a request is tried once even when playProjectFolder
            // refuses it.
            pendingProjectFolder.clear();
            playProjectFolder(folder);
        }

        const int64_t before = server_->bytesSent() + server_->bytesReceived();
        NetworkEvent event;
        server_->tick(&event);
        ++linkTicks_;
        // handleMessage reads the first byte without a check, so empty data must be stopped here.
        if (dispatch && playerMode_ && event.eventCode == eDataReceived && !event.data.empty()) {
            const double commandStart = clockSeconds();
            handleMessage(event.data);
            commandSeconds_ += clockSeconds() - commandStart;
        }
        const int64_t moved = server_->bytesSent() + server_->bytesReceived() - before;
        // A closed connection resets the counters: that tick moved nothing more.
        if (moved > 0)
            total += moved;
        // An idle tick ends the step at once. Two ticks that move 600 bytes each end it after the
        // second, as 1200 exceeds 1024; what is still waiting is left for the next step, so a long
        // transfer cannot hold up the frames.
        if (total > kPollBudget || moved <= 0)
            break;
    }
    // update only schedules a paint, and Qt merges requests made before that paint. The Lua frame
    // itself runs in paintFrame.
    if (dispatch)
        update();
    pollSeconds_ += clockSeconds() - start;
}

void GLCanvas::initializeGL()
{
    // GLEW has to load the GL entry points before the application, which may call them, is
    // initialized.
    glewInit();
    ErrorStatus status;
    application_->initialize(&status);
    if (status.failed())
        glog_e("start-up of the Lua state: %s", status.message());
    enableDrawMerging();
    // Set even when the Lua start-up failed: it stands for the GL context, and rebuildState needs
    // it to try the start-up again.
    glReady_ = true;
    pushHardwareSettings();
}

void GLCanvas::paintGL()
{
    ++paints_;
    const double start = clockSeconds();
    paintFrame();
    paintSeconds_ += clockSeconds() - start;
}

void GLCanvas::paintFrame()
{
    ErrorStatus status;
    application_->enterFrame(&status);
    // A failing frame replaces the Lua state right here, so the drawing below already shows the
    // new state and not the half-updated project.
    if (status.failed())
        endRunWithError(status);

    // The previous frame is shown only now, so that a software rasteriser
    // worked on it while this frame's update ran, as a GPU would.
    presentPending();

    application_->clearBackground();
    application_->renderFrame();

    if (!running_ || drawInfos_) {
        // Drops the model-view matrix left by renderFrame and scales by the inverse of the canvas
        // scale, for example by 0.5 when canvasScale_ is 2.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glScalef(1 / canvasScale_, 1 / canvasScale_, 1);
        if (s_infoOverlay) {
            InfoOverlayParams params;
            params.hardwareWidth = hardwareWidth_;
            params.hardwareHeight = hardwareHeight_;
            // With a pixel ratio of 1, scale 2 gives 50 percent and scale 0.5 gives 200. Rounding
            // turns the 66.67 of scale 1.5 into 67.
            params.zoomPercent =
                static_cast<int>(std::lround(100.0 / (devicePixelRatio() * canvasScale_)));
            params.logicalWidth = application_->getLogicalWidth();
            params.logicalHeight = application_->getLogicalHeight();
            params.running = running_ && drawInfos_;
            std::memcpy(params.canvasColor, canvasColor_, sizeof canvasColor_);
            std::memcpy(params.infoColor, infoColor_, sizeof infoColor_);
            s_infoOverlay(params);
        }
    }

    // Held back only when the next frame is already due; a frame followed by
    // idle time is shown at once.
    const bool nextDue = fps_ <= 0 || clockSeconds() >= lastFrameTime_ + 1.0 / fps_;
    // At 50 fps with lastFrameTime_ at 10.00 the next frame is due at 10.02: a paint that gets
    // here at 10.01 swaps now, one at 10.03 is held. glFlush starts the held frame's commands, and
    // the next paint swaps it after its Lua update. Without pacing every frame is held.
    if (nextDue) {
        glFlush();
        presentPending_ = true;
    } else {
        swapBuffers();
    }
}

void GLCanvas::presentPending()
{
    // A second swap of the same frame could show garbage, since the back buffer's content is
    // undefined after a swap.
    if (!presentPending_)
        return;
    presentPending_ = false;
    swapBuffers();
}

// ---------------------------------------------------------------------------
// Errors and the Lua state

bool GLCanvas::makeHostCurrent()
{
    if (!glReady_) {
        // The context may not exist before the widget is first shown; the
        // state is built by initializeGL then.
        glInit();
        // glInit runs initializeGL once there is a context, and that sets glReady_. If it is still
        // false, the caller has to give up.
        if (!glReady_)
            return false;
    }
    // Messages are handled outside paintGL, where Qt has not made this widget's context current.
    makeCurrent();
    return true;
}

// Replaces the Lua state, so globals and objects of the previous project do not reach the next
// one. Draw merging and the hardware settings belong to the state and are applied again. Without a
// context it returns early and the old state stays.
void GLCanvas::rebuildState()
{
    if (!makeHostCurrent())
        return;
    application_->deinitialize();
    ErrorStatus status;
    application_->initialize(&status);
    if (status.failed())
        glog_e("start-up of the Lua state: %s", status.message());
    enableDrawMerging();
    pushHardwareSettings();
}

// The dialog gets every error; the IDE copy goes through printToIde and shares its size limit.
void GLCanvas::reportError(const QString& text)
{
    errorDialog_.appendText(text);
    errorDialog_.show();
    const QByteArray bytes = text.toUtf8();
    printToIde(bytes.constData(), bytes.size(), nullptr);
    printToIde("\n", -1, nullptr);
}

void GLCanvas::reportError(const char* utf8Text)
{
    // Lua error texts are UTF-8 (file names, string contents).
    errorDialog_.appendText(QString::fromUtf8(utf8Text));
    errorDialog_.show();
    printToIde(utf8Text, -1, nullptr);
    printToIde("\n", -1, nullptr);
}

void GLCanvas::endRunWithError(const ErrorStatus& status)
{
    // Cleared so that a later stop does not send APPLICATION_EXIT into the new state, which never
    // started the project.
    running_ = false;
    reportError(status.message());
    rebuildState();
}

void GLCanvas::broadcast(EventType& type, ErrorStatus* status)
{
    // On this early return status is left untouched, so to the caller it looks like a broadcast
    // without errors.
    if (!application_->isInitialized() || !makeHostCurrent())
        return;
    Event event(type);
    application_->broadcastEvent(&event, status);
}

// ---------------------------------------------------------------------------
// IDE messages

void GLCanvas::handleMessage(const std::vector<char>& message)
{
    const int kind = static_cast<unsigned char>(message[0]);
    // Only the kinds that carry a bare name are parsed through a buffer (a
    // copy); file contents are written from the message itself.
    MessageBuffer buffer;
    if (kind == kCreateFolder || kind == kProjectName || kind == kDeleteFile) {
        buffer.setData(message.data(), message.size());
        // Steps over the kind byte, so that readString starts at the name.
        buffer.readChar();
    }
    switch (kind) {
    case kCreateFolder: {
        std::string name = buffer.readString();
        if (buffer.failed())
            glog_w("create folder: the message has no complete name; ignored");
        else
            createFolder(name);
        break;
    }
    case kWriteFile:
        writeFile(message.data(), message.size());
        break;
    case kPlay:
        playMessage(message);
        break;
    case kStop:
        stop();
        break;
    case kFileListRequest:
        sendFileList();
        break;
    case kProjectName: {
        std::string name = buffer.readString();
        if (buffer.failed())
            glog_w("project name: the message has no complete name; ignored");
        else
            setProjectName(name);
        break;
    }
    case kDeleteFile: {
        std::string name = buffer.readString();
        if (buffer.failed())
            glog_w("delete file: the message has no complete name; ignored");
        else
            deleteFile(name);
        break;
    }
    case kProperties:
        propertiesMessage(message);
        break;
    default:
        break;  // kinds the player sends, and unknown ones
    }
}

// Turns a name sent by the IDE into a path, or logs why not and returns an empty string, which
// callers must treat as a refusal. followLast is handed to liesInside: writeFile passes true,
// createFolder and deleteFile pass false.
std::string GLCanvas::resolveProjectPath(const std::string& name, bool followLast, const char* what)
{
    std::string reason;
    if (resourceDirectory_.empty()) {
        glog_w("%s \"%s\" refused: no project is open", what, name.c_str());
        return std::string();
    }
    if (!isSafeRelativeName(name, &reason)) {
        glog_w("%s \"%s\" refused: %s", what, name.c_str(), reason.c_str());
        return std::string();
    }
    // The containment test is made on the mapped path, not on the name, because the path is what
    // the file calls will use.
    const std::string path = g_pathForFile(name.c_str());
    if (!liesInside(resourceDirectory_, path, followLast)) {
        glog_w("%s \"%s\" refused: it lies outside the project's folder", what, name.c_str());
        return std::string();
    }
    return path;
}

void GLCanvas::createFolder(const std::string& name)
{
    const std::string path = resolveProjectPath(name, false, "create folder");
    if (!path.empty())
        makeFolder(path);
}

void GLCanvas::writeFile(const char* data, size_t size)
{
    // The message is a kind byte, the name, a NUL and then the contents. The size test keeps the
    // search inside the message when it holds nothing but the kind byte.
    const void* nul = size > 1 ? std::memchr(data + 1, '\0', size - 1) : nullptr;
    if (!nul) {
        glog_w("write file: the message has no complete name; ignored");
        return;
    }
    const std::string name(data + 1, static_cast<const char*>(nul));
    const std::string path = resolveProjectPath(name, true, "write file");
    if (path.empty())
        return;
    // For the name "a.lua" and 10 bytes of contents the message has 17 bytes: the NUL is at index
    // 6, offset is 7 and 10 bytes are written. With no contents offset equals size, and the file
    // is written empty.
    const size_t offset = static_cast<const char*>(nul) - data + 1;
    if (!writeWholeFile(path, data + offset, size - offset))
        glog_w("write file \"%s\": cannot write \"%s\"", name.c_str(), path.c_str());
    updateDigest(name);
    saveDigests();
}

void GLCanvas::deleteFile(const std::string& name)
{
    const std::string path = resolveProjectPath(name, false, "delete file");
    if (path.empty())
        return;
    // unlink, not remove: the message deletes files, never a folder.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        glog_w("delete file \"%s\": %s", name.c_str(), std::strerror(errno));
    // A missing file counts as deleted, so its digest goes as well. erase returns 0 for a name
    // without a digest, which spares a rewrite of the cache.
    if (md5_.erase(name) > 0)
        saveDigests();
}

void GLCanvas::playMessage(const std::vector<char>& message)
{
    glog_v("play message is received\n");
    std::vector<std::string> names;
    std::string error;
    if (workingFolder_.empty()) {
        glog_w("play refused: no project is open");
        reportError(QStringLiteral("Cannot play: no project is open"));
        return;
    }
    // The whole message is checked before running_ changes or the saved list is overwritten, so a
    // damaged one leaves the current run and the file as they were.
    if (!parsePlayMessage(message.data(), message.size(), &names, &error)) {
        glog_w("play refused: %s", error.c_str());
        reportError(QString::fromUtf8(("Cannot play: " + error).c_str()));
        return;
    }
    running_ = true;
    // Saved byte for byte, kind byte included, because playProjectFolder reads it back with the
    // same parser.
    writeWholeFile(workingFolder_ + "/" + kLuaFilesFile, message.data(), message.size());
    playFromMessage(names);
}

void GLCanvas::playFromMessage(const std::vector<std::string>& names) { loadLuaFiles(names); }

void GLCanvas::loadLuaFiles(const std::vector<std::string>& names)
{
    // Both callers set running_ beforehand, so each way of failing here has to clear it again;
    // endRunWithError does it for Lua errors.
    if (!makeHostCurrent()) {
        running_ = false;
        reportError(QStringLiteral("Cannot play: no OpenGL context"));
        return;
    }
    ErrorStatus status;
    // Files load in the order of the list, and the first failure ends the loop. APPLICATION_START
    // goes out only after all have loaded, so its handlers can count on every file.
    for (const std::string& name : names) {
        application_->loadFile(name.c_str(), &status);
        if (status.failed())
            break;
    }
    if (!status.failed())
        broadcast(Event::APPLICATION_START, &status);
    if (status.failed())
        endRunWithError(status);
}

void GLCanvas::stop()
{
    glog_v("stop message is received\n");
    // An error in the exit handler is reported but does not hold up the stop. The rebuild below
    // runs even when nothing was running; playMessage loads into the state it finds, so the next
    // run depends on it.
    if (running_) {
        ErrorStatus status;
        broadcast(Event::APPLICATION_EXIT, &status);
        if (status.failed())
            reportError(status.message());
    }
    running_ = false;
    rebuildState();

    // Undo what the project changed of the window through the desktop layer.
    // The canvas's top-level window is the main window in the player.
    QWidget* top = window();
    // A canvas that is its own top-level window is left alone.
    if (top && top != this) {
        top->setCursor(Qt::ArrowCursor);
        // Change the flags in place: setWindowFlags would rebuild the native
        // window under this GL canvas and leave it drawing into a dead drawable.
        if (QWindow* handle = top->windowHandle()) {
            // overrideWindowFlags updates only the widget's own record, and setFlags on the handle
            // then changes the existing native window.
            top->overrideWindowFlags(Qt::Window);
            handle->setFlags(Qt::Window);
        } else {
            // No native window exists yet, so there is nothing that this call could rebuild.
            top->setWindowFlags(Qt::Window);
        }
        // Brings the window back from full screen, maximized or minimized.
        top->showNormal();
    }
}

void GLCanvas::sendFileList()
{
    bool changed = false;
    std::vector<char> message;
    if (resourceDirectory_.empty()) {
        // With no project open the reply is the bare kind byte, so the IDE still gets an answer.
        message.push_back(kFileList);
    } else {
        message = buildFileList(resourceDirectory_, &md5_, &changed);
        // buildFileList may add to or correct md5_; saving that spares the work after a restart.
        if (changed)
            saveDigests();
    }
    server_->send(message.data(), static_cast<int>(message.size()));
}

void GLCanvas::updateDigest(const std::string& name)
{
    const std::string path = g_pathForFile(name.c_str());
    Digest digest;
    // Keyed by the name the IDE sent, the same key that deleteFile erases.
    if (digestInside(resourceDirectory_, path, &digest))
        md5_[name] = digest;
}

void GLCanvas::saveDigests()
{
    // An empty file name means no project is open. The call is qualified because a plain
    // saveDigests would find this member function.
    if (!md5FileName_.empty())
        projectfolder::saveDigests(md5FileName_, md5_);
}

void GLCanvas::loadDigests()
{
    // Cleared first, so digests of the project opened before cannot be taken for this one's.
    md5_.clear();
    // A missing or damaged cache only costs digests computed again.
    if (!md5FileName_.empty())
        projectfolder::loadDigests(md5FileName_, &md5_);
}

bool GLCanvas::openProject(const std::string& name, bool makeResource)
{
    std::string error;
    const std::string root = workingRoot(&error);
    const std::string folder = root.empty() ? std::string() : openWorkingFolder(root, name, &error);
    if (folder.empty()) {
        glog_w("project \"%s\" refused: %s", name.c_str(), error.c_str());
        // Files meant for this project must not land in the previous one.
        workingFolder_.clear();
        // While this is empty, resolveProjectPath refuses every name and sendFileList answers
        // without a project.
        resourceDirectory_.clear();
        md5FileName_.clear();
        md5_.clear();
        return false;
    }
    workingFolder_ = folder;
    // Has to be set before loadDigests, which reads it.
    md5FileName_ = folder + "/" + kDigestFile;
    loadDigests();
    const std::string documents = folder + "/" + kDocumentsFolder;
    const std::string temporary = folder + "/" + kTemporaryFolder;
    const std::string resource = folder + "/" + kResourceFolder;
    makeFolder(documents);
    makeFolder(temporary);
    // A project named by the IDE needs the folder for the files about to arrive; a folder play
    // passes false and creates none.
    if (makeResource)
        makeFolder(resource);
    resourceDirectory_ = resource;
    setDocumentsDirectory(documents.c_str());
    setTemporaryDirectory(temporary.c_str());
    setResourceDirectory(resourceDirectory_.c_str());
    return true;
}

// A refused name closes the open project and returns before projectName_ changes or the signal is
// sent. An empty name opens nothing but is still announced.
void GLCanvas::setProjectName(const std::string& name)
{
    if (!name.empty()) {
        std::string reason;
        if (!isSafeProjectName(name, &reason)) {
            glog_w("project name \"%s\" refused: %s", name.c_str(), reason.c_str());
            workingFolder_.clear();
            resourceDirectory_.clear();
            md5FileName_.clear();
            md5_.clear();
            return;
        }
    }
    projectName_ = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    if (!name.empty())
        openProject(name, true);
    emit projectNameChanged(projectName_);
}

void GLCanvas::propertiesMessage(const std::vector<char>& message)
{
    ProjectProperties properties;
    std::string error;
    if (!parseProperties(message.data(), message.size(), &properties, &error)) {
        glog_w("properties refused: %s", error.c_str());
        reportError(QString::fromUtf8(("Cannot apply the project's properties: " + error).c_str()));
        return;
    }
    // Only a message that parsed is saved, unchanged, for playProjectFolder to read later.
    if (!workingFolder_.empty())
        writeWholeFile(workingFolder_ + "/" + kPropertiesFile, message.data(), message.size());
    applyProperties(properties);
}

void GLCanvas::applyProperties(const ProjectProperties& p)
{
    // The rebuild comes first, because settings made before it would be lost with the old state.
    // Project files must therefore be loaded after this method, never before it.
    rebuildState();
    if (!application_->isInitialized())
        return;
    application_->setLogicalDimensions(p.logicalWidth, p.logicalHeight);
    application_->setScaleMode(static_cast<ScaleMode>(p.scaleMode));
    application_->setImageScales(p.imageScales);
    application_->setOrientation(static_cast<Orientation>(p.orientation));
    if (Application* scene = application_->getApplication())
        scene->setDeviceOrientation(static_cast<Orientation>(p.orientation));
    ginput_setMouseToTouchEnabled(p.mouseToTouch);
    ginput_setTouchToMouseEnabled(p.touchToMouse);
    ginput_setMouseTouchOrder(p.mouseTouchOrder);
}

// Plays a folder without the IDE, from the files that propertiesMessage and playMessage saved in
// it. If either cannot be read, only the dialog says so and a running project goes on.
void GLCanvas::playProjectFolder(const QString& folderName)
{
    const std::string folder = utf8(folderName);
    const std::string propertiesPath = folder + "/" + kPropertiesFile;
    const std::string luaFilesPath = folder + "/" + kLuaFilesFile;
    std::vector<char> propertiesBytes, luaFilesBytes;
    if (!readWholeFile(propertiesPath, &propertiesBytes, nullptr) ||
        !readWholeFile(luaFilesPath, &luaFilesBytes, nullptr)) {
        errorDialog_.appendText(QStringLiteral("Please relaunch project from Brivane Studio"));
        errorDialog_.show();
        return;
    }
    // Both files are checked whole before anything changes.
    ProjectProperties properties;
    std::vector<std::string> names;
    std::string error;
    // The last part of the path serves as the project name, so "/work/Maze" gives "Maze".
    std::string name = utf8(QDir(folderName).dirName());
    std::string reason;
    // The chain stops at the first failing check, so error describes that one. The checks touch
    // only locals, which leaves a running project undisturbed by a refusal.
    if (!isSafeProjectName(name, &reason))
        error = "the folder's name \"" + name + "\" is not a project name: " + reason;
    else if (!parseProperties(propertiesBytes.data(), propertiesBytes.size(), &properties, &error))
        error = std::string(kPropertiesFile) + ": " + error;
    else if (!parsePlayMessage(luaFilesBytes.data(), luaFilesBytes.size(), &names, &error))
        error = std::string(kLuaFilesFile) + ": " + error;
    if (!error.empty()) {
        glog_w("folder play of \"%s\" refused: %s", folder.c_str(), error.c_str());
        errorDialog_.appendText(QString::fromUtf8(
            ("Cannot play \"" + folder + "\": " + error + "\nPlease relaunch project from Brivane Studio")
                .c_str()));
        errorDialog_.show();
        return;
    }

    // The old project gets its exit event while its own folders are still set, before openProject
    // switches them.
    if (running_) {
        ErrorStatus status;
        broadcast(Event::APPLICATION_EXIT, &status);
        running_ = false;
        if (status.failed()) {
            reportError(status.message());
            // The project that failed to exit must not keep running its frames.
            rebuildState();
            return;
        }
    }

    projectName_ = QString::fromUtf8(name.c_str());
    emit projectNameChanged(projectName_);
    if (!openProject(name, false))
        return;

    // This rebuilds the state, so it has to come before the files are loaded. running_ is set
    // ahead of the load because a failed load clears it.
    applyProperties(properties);
    running_ = true;
    playFromMessage(names);
}

// ---------------------------------------------------------------------------
// Input

bool GLCanvas::event(QEvent* event)
{
    // Input events are handled completely here and never reach the base class. Resize, focus and
    // blocking events leave the switch instead, since QGLWidget still has to do its own work for
    // them.
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        const QList<QTouchEvent::TouchPoint>& points = touch->touchPoints();
        const int n = points.size();
        // Each call below receives the arrays of all points as well as its own values, so they
        // must be filled before the first call.
        std::vector<int> xs(n), ys(n), ids(n), pressures(n), types(n);
        for (int i = 0; i < n; ++i) {
            const QPointF pos = points[i].pos();
            xs[i] = toInt(pos.x() * inputScale_);
            ys[i] = toInt(pos.y() * inputScale_);
            ids[i] = i;
            // Qt gives pressure from 0 to 1; 0.5 is passed on as 5000.
            pressures[i] = toInt(points[i].pressure() * 10000);
            types[i] = (points[i].flags() & QTouchEvent::TouchPoint::Pen) ? 1 : 0;
        }
        for (int i = 0; i < n; ++i) {
            auto call = ginputp_touchesMove;
            // A cancel ends every point, whatever its own state says.
            if (event->type() == QEvent::TouchCancel) {
                call = ginputp_touchesCancel;
            } else {
                switch (points[i].state()) {
                case Qt::TouchPointPressed: call = ginputp_touchesBegin; break;
                case Qt::TouchPointMoved: call = ginputp_touchesMove; break;
                case Qt::TouchPointReleased: call = ginputp_touchesEnd; break;
                // A stationary point makes no call of its own but still appears in the arrays
                // given for the others.
                default: call = nullptr; break;
                }
            }
            if (call)
                call(xs[i], ys[i], ids[i], pressures[i], types[i], n, xs.data(), ys.data(), ids.data(),
                     pressures.data(), types.data());
        }
        // Qt sends no further updates for a touch whose TouchBegin was not accepted.
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::Wheel:
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::KeyPress:
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::KeyRelease:
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::Timer:
        timerEvent(static_cast<QTimerEvent*>(event));
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        tabletEvent(static_cast<QTabletEvent*>(event));
        return true;
    case QEvent::Resize:
        if (running_) {
            ErrorStatus status;  // a Lua error here is dropped
            broadcast(Event::APPLICATION_RESIZE, &status);
        }
        break;
    case QEvent::FocusIn:
    case QEvent::WindowUnblocked:
        // WindowUnblocked arrives when a modal dialog that blocked the window closes, so it counts
        // as regaining focus, just as WindowBlocked below counts as losing it.
        if (running_) {
            ErrorStatus status;
            broadcast(Event::APPLICATION_RESUME, &status);
        }
        break;
    case QEvent::FocusOut:
    case QEvent::WindowBlocked:
        if (running_) {
            ErrorStatus status;
            broadcast(Event::APPLICATION_SUSPEND, &status);
        }
        break;
    default:
        break;
    }
    return QGLWidget::event(event);
}

void GLCanvas::mousePressEvent(QMouseEvent* event)
{
    const int x = toInt(event->pos().x() * inputScale_);
    const int y = toInt(event->pos().y() * inputScale_);
    const int button = static_cast<int>(event->button());
    // Qt numbers buttons by bit: left 1, right 2, middle 4. Higher ones, such as 8, are passed on
    // but not remembered, so they produce no drag moves.
    if (button >= 0 && button <= 4)
        pressed_[button] = true;
    ginputp_mouseDown(x, y, button);
}

void GLCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const int x = toInt(event->pos().x() * inputScale_);
    const int y = toInt(event->pos().y() * inputScale_);
    const int button = static_cast<int>(event->button());
    if (button >= 0 && button <= 4)
        pressed_[button] = false;
    ginputp_mouseUp(x, y, button);
}

void GLCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const int x = toInt(event->pos().x() * inputScale_);
    const int y = toInt(event->pos().y() * inputScale_);
    bool any = false;
    for (int button = 1; button <= 4; ++button) {
        if (pressed_[button]) {
            // One call goes out per held button: with left and right down, a single move is
            // reported for 1 and for 2. Hover is sent only when none is held.
            ginputp_mouseMove(x, y, button);
            any = true;
        }
    }
    if (!any)
        ginputp_mouseHover(x, y, 0);
}

void GLCanvas::wheelEvent(QWheelEvent* event)
{
    const QPointF pos = event->position();
    // The position is cut to whole units before scaling, to match the integer pos() of the other
    // mouse events: 10.7 at factor 2 gives 20, not 21.
    const int x = toInt(static_cast<double>(toInt(pos.x())) * inputScale_);
    const int y = toInt(static_cast<double>(toInt(pos.y())) * inputScale_);
    // Unlike a press, this passes the mask of all held buttons. One notch of a common wheel is an
    // angle delta of 120.
    ginputp_mouseWheel(x, y, static_cast<int>(event->buttons()), event->angleDelta().y());
}

void GLCanvas::keyPressEvent(QKeyEvent* event)
{
    // A held key makes Qt send repeated press and release pairs. Dropping both kinds leaves one
    // down and one up for each real keystroke.
    if (event->isAutoRepeat())
        return;
    ginputp_keyDown(event->key());
}

void GLCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    ginputp_keyUp(event->key());
}

void GLCanvas::tabletEvent(QTabletEvent* event)
{
    int x = toInt(event->pos().x() * inputScale_);
    int y = toInt(event->pos().y() * inputScale_);
    // The pen is reported as a single touch with id 0. Each value is passed on its own and again
    // by address as an array of one, which is why these locals are not const.
    int id = 0;
    int pressure = toInt(event->pressure() * 10000);
    int type = GINPUT_TOUCH_TABLET;
    switch (event->type()) {
    case QEvent::TabletPress:
        ginputp_touchesBegin(x, y, id, pressure, type, 1, &x, &y, &id, &pressure, &type);
        break;
    case QEvent::TabletMove:
        ginputp_touchesMove(x, y, id, pressure, type, 1, &x, &y, &id, &pressure, &type);
        break;
    case QEvent::TabletRelease:
        ginputp_touchesEnd(x, y, id, pressure, type, 1, &x, &y, &id, &pressure, &type);
        break;
    default:
        break;
    }
    // Qt follows an ignored tablet event with a mouse event, so the pen would be reported twice.
    event->accept();
}
