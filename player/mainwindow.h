#pragma once
// The player's one top-level window.
#include <QMainWindow>

// Texts the shell's units share.
namespace ShellText {
constexpr const char* organisationName = "BrivaneMobile";
constexpr const char* organisationDomain = "brivanemobile.example";
constexpr const char* applicationName = "BrivanePlayer";
constexpr const char* settingsFolder = "Settings";
constexpr const char* settingsFile = "BrivanePlayer.ini";
constexpr const char* windowTitle = "Brivane Player";
constexpr const char* openFolderCaption = "Open Project Directory";
}  // namespace ShellText

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window that exists, or null; set by the constructor.
    static MainWindow* instance();
};

// The process-wide pointer the platform layer and the canvas reach the window by.
extern MainWindow* g_mainWindow;
