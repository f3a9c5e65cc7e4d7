// The Qt side of the offscreen context, kept apart from GLEW's headers.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "offscreengl.h"

namespace testsupport {

bool makeOffscreenContextCurrent()
{
    // QGuiApplication keeps referring to argc and argv after its constructor, so they must live as
    // long as the application.
    static int argc = 1;
    static char arg0[] = "brivane_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
    static QOpenGLContext* context = nullptr;
    static QOffscreenSurface* surface = nullptr;
    if (!context) {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        auto* made = new QOpenGLContext();
        made->setFormat(format);
        if (!made->create()) {
            delete made;
            return false;
        }
        // Stored only after create() succeeds, so a failed attempt leaves the pointer null and the
        // next call tries again.
        context = made;
        surface = new QOffscreenSurface();
        // Takes the format the context really got, which may differ from the requested one, so
        // that the two match.
        surface->setFormat(context->format());
        surface->create();
    }
    return context->makeCurrent(surface);
}

}  // namespace testsupport
