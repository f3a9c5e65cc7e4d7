#pragma once
// The desktop side of the device services that the Lua `application` offers:
// window size, full screen, cursor, title and the other window properties,
// host name, locale and language, URLs, a frame-rate value and the exit of
// the player. Everything acts on the one MainWindow (when there is none, the
// window functions do nothing) and runs on the GUI thread.
#include <QString>
#include <QStringList>

void setKeepAwake(bool on);
void vibrate();
void setWindowSize(int width, int height);
void setFullScreen(bool on);
QString getDeviceName();
QString getLocale();
QString getLanguage();
void openUrl(const QString& url);
bool canOpenUrl(const QString& url);
int getFps();
void setFps(int fps);
void exitApplication();
QStringList getDeviceInfo();
// value: "i1|i2|i3|text"; unknown names and values print the accepted ones
// to the IDE and change nothing.
void setDesktopProperty(const QString& name, const QString& value);
// Decimal integers joined by "|"; "" for a name it does not know.
QString getDesktopProperty(const QString& name);

// The names in the order that gives their Qt cursor shape and window model.
const QStringList& desktopCursorNames();
const QStringList& desktopWindowModelNames();

// Makes the Lua binding call these functions (MainWindow does it when built);
// uninstall restores the binding's own windowless answers.
void installDesktopPlatform();
void uninstallDesktopPlatform();

// Where the layer's printed lines go: MainWindow::printToIde by default (null
// restores it). For tests.
typedef void (*DesktopPrintSink)(const QString& line);
void setDesktopPrintSink(DesktopPrintSink sink);
