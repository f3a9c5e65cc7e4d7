// The Qt side of the GL test, kept apart from GLEW's headers.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The statics keep the application, context and surface alive between calls, so the context is set
// up once and a later call only makes it current again.
bool fontsTestCreateContext() {
    // QGuiApplication keeps a reference to argc and the argv pointers, so both must live as long
    // as it does.
    static int argc = 1;
    static char arg0[] = "fonts_tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    static QOpenGLContext* context = nullptr;
    static QOffscreenSurface* surface = nullptr;
    if (!context) {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context = new QOpenGLContext();
        context->setFormat(format);
        if (!context->create()) return false;
        surface = new QOffscreenSurface();
        surface->setFormat(context->format());
        surface->create();
    }
    return context->makeCurrent(surface);
}
