#pragma once
// What the desktop tests share: one QApplication with the player's identity
// and platform modules, a fresh folder per test standing in for the
// executable's folder (and the default settings store inside it), and a main
// window built and shown in it.
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class GLCanvas;
class MainWindow;
class QTemporaryDir;

// The application object, made on first use; false without an X server.
bool desktopTestSetUp();

// A temporary folder that is the current directory (so "Settings/..." lands
// in it) and holds the default settings store, for as long as it lives.
class SettingsHome {
public:
    SettingsHome();
    ~SettingsHome();
    QString path() const;
    QString playerFile() const;   // Settings/BrivanePlayer.ini
    QString defaultFile() const;  // the default store's file
    // Writes key=value lines into the player settings file.
    void writePlayerFile(const QString& text) const;
    void writeDefaultFile(const QString& text) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
};

// Builds the window, waits until it is shown and its Lua host is up.
MainWindow* makeShownWindow();
// Waits (processing events) up to `ms` for the condition.
bool waitUntil(bool (*condition)(void*), void* data, int ms);
void processEvents(int ms = 50);

// The canvas's bottom-right corner (4 pixels in) as the X screen shows it, opaque.
unsigned int screenCorner(GLCanvas* canvas);

// Lines the platform layer printed since the last take.
QStringList takePrintedLines();
