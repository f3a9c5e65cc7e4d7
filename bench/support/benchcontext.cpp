/*
 * Brings up a Qt application, an OpenGL context and an offscreen surface, in that order, then
 * makes the context current on the calling thread.
 */
#include "benchcontext.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

bool benchCreateOffscreenContext() {
    // Static because QGuiApplication keeps using argc and argv for its whole lifetime.
    static int argc = 1;
    static char arg0[] = "bench";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSwapInterval(0);
    static QOpenGLContext* context = new QOpenGLContext();
    context->setFormat(format);
    if (!context->create()) return false;
    static QOffscreenSurface* surface = new QOffscreenSurface();
    surface->setFormat(context->format());
    surface->create();
    return context->makeCurrent(surface);
}
