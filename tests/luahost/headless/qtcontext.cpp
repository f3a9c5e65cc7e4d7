// The Qt side of the headless host, kept apart from GLEW's headers.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

bool createHeadlessContext()
{
    // QGuiApplication keeps referring to argc and argv for its whole life, so they must be static,
    // not locals.
    static int argc = 1;
    static char arg0[] = "brivane_headless";
    static char* argv[] = {arg0, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    static QOpenGLContext* context = new QOpenGLContext();
    context->setFormat(format);
    if (!context->create())
        return false;
    static QOffscreenSurface* surface = new QOffscreenSurface();
    // Uses the format the context actually received, which may differ from the one requested, so
    // that surface and context match for makeCurrent.
    surface->setFormat(context->format());
    surface->create();
    return context->makeCurrent(surface);
}
