// The Qt side of the GL tests, kept apart from GLEW's headers.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The first call builds the application, the context and its surface; later calls reuse them and
// only make the context current again. The statics are never deleted, so they last for the whole
// process.
bool shapesTestCreateContext() {
    static int argc = 1;
    static char arg0[] = "shapes_tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    static QOpenGLContext* context = nullptr;
    static QOffscreenSurface* surface = nullptr;
    if (!context) {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        context = new QOpenGLContext();
        context->setFormat(format);
        if (!context->create()) return false;
        surface = new QOffscreenSurface();
        // Uses the format the context really got, which may differ from the one requested, so that
        // the two match.
        surface->setFormat(context->format());
        surface->create();
    }
    return context->makeCurrent(surface);
}
