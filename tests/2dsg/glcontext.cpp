// The Qt side of the GL tests' context, kept apart from GLEW's headers.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Does its work once: done is set before anything can fail, so a failed first attempt is not
// repeated and later calls return false.
bool sceneTestCreateContext() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    // QGuiApplication keeps references to argc and argv, so both must live as long as it does,
    // hence static.
    static int argc = 1;
    static char arg0[] = "twodsg_tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    static QOpenGLContext* context = new QOpenGLContext();
    context->setFormat(format);
    if (!context->create()) return false;
    static QOffscreenSurface* surface = new QOffscreenSurface();
    surface->setFormat(context->format());
    surface->create();
    ok = context->makeCurrent(surface);
    return ok;
}
