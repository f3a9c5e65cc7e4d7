#pragma once
// The player's one top-level window: the canvas as its central widget, the
// menus that choose the simulated device (resolution, orientation, zoom, frame
// rate) and the window options, the two settings stores, and the layout step
// that turns the settings into the canvas's size, scale and hardware size.
#include <QColor>
#include <QMainWindow>
#include <QString>

class GLCanvas;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class QWidget;

// Texts the shell's units share.
namespace ShellText {
constexpr const char* organisationName = "BrivaneMobile";
constexpr const char* organisationDomain = "brivanemobile.example";
constexpr const char* applicationName = "BrivanePlayer";
constexpr const char* settingsFolder = "Settings";
constexpr const char* settingsFile = "BrivanePlayer.ini";
constexpr const char* windowTitle = "Brivane Player";
constexpr const char* openFolderCaption = "Open Project Directory";
constexpr const char* orientationNames[4] = {"Portrait", "Landscape Left", "Portrait Upside Down",
                                             "Landscape Right"};
}  // namespace ShellText

// Limits of what the settings, the dialog and the platform layer may set. A
// value outside them never reaches the layout: it is refused or falls back.
namespace PlayerLimits {
constexpr int minDimension = 1;
constexpr int maxDimension = 16384;
constexpr int minZoom = 1;
constexpr int maxZoom = 1000;
constexpr int unlimitedFps = 10000;
bool validDimension(int value);
bool validZoom(int value);
// One of the frame rates the menu offers: 15, 30, 60 or 10000.
bool validFps(int value);
bool validOrientation(int value);
}  // namespace PlayerLimits

// The window's widgets, built in code.
struct MainWindowClass {
    static constexpr int resolutionCount = 21;

    QAction* actionRestart = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionOpen_Directory = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionAlways_on_Top = nullptr;
    QAction* actionHide_Menu = nullptr;
    QAction* actionFull_Screen = nullptr;
    QAction* actionAuto_Scale = nullptr;
    QAction* actionDraw_Infos = nullptr;
    QAction* actionRotate_Left = nullptr;
    QAction* actionRotate_Right = nullptr;
    QAction* actionPortrait = nullptr;
    QAction* actionLandscape_Left = nullptr;
    QAction* actionPortrait_Upside_Down = nullptr;
    QAction* actionLandscape_Right = nullptr;
    QAction* resolutions[resolutionCount] = {};
    QAction* action15_fps = nullptr;
    QAction* action30_fps = nullptr;
    QAction* action60_fps = nullptr;
    QAction* actionUnlimited = nullptr;
    QAction* actionZoom_In = nullptr;
    QAction* actionZoom_Out = nullptr;
    QAction* actionQuarter = nullptr;
    QAction* actionHalf = nullptr;
    QAction* actionOriginal = nullptr;
    QAction* actionDouble = nullptr;
    QAction* actionTriple = nullptr;
    QAction* actionFit_To_Window = nullptr;
    QAction* actionFit_To_App = nullptr;
    QAction* actionSettings = nullptr;

    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    GLCanvas* glCanvas = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menu_View = nullptr;
    QMenu* menuHardware = nullptr;
    QMenu* menuOrientation = nullptr;
    QMenu* menuResolution = nullptr;
    QMenu* menuFrame_Rate = nullptr;
    QMenu* menuZoom2 = nullptr;
    QMenu* menuConfigurations = nullptr;

    void setupUi(QMainWindow* window);
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window that exists, or null; set by the constructor.
    static MainWindow* instance();

    // The Open Project dialog: given the window, caption and start folder, the
    // chosen folder or "" when cancelled. Replaceable for tests; null restores
    // the platform's dialog.
    typedef QString (*DirectoryChooser)(QWidget* parent, const QString& caption, const QString& start);
    static void setDirectoryChooser(DirectoryChooser chooser);

    const MainWindowClass& ui() const { return form; }
    GLCanvas* canvas() const { return form.glCanvas; }

    // Accessors for the settings dialog; each reads or writes one member only.
    int getWidth() const { return width_; }
    void setWidth(int width) { width_ = width; }
    int getHeight() const { return height_; }
    void setHeight(int height) { height_ = height; }
    int getOrientation() const { return orientation_; }
    void setOrientation(int orientation) { orientation_ = orientation; }
    int getFps() const { return fps_; }
    void setFps(int fps) { fps_ = fps; }
    float getScale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    QColor getBackgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QColor getCanvasColor() const { return canvasColor_; }
    void setCanvasColor(const QColor& color) { canvasColor_ = color; }
    QColor getInfoColor() const { return infoColor_; }
    void setInfoColor(const QColor& color) { infoColor_ = color; }
    bool getAutoScale() const { return autoScale_; }
    bool getAlwaysOnTop() const { return alwaysOnTop_; }
    bool getDrawInfos() const { return drawInfos_; }
    bool getHideMenu() const { return hideMenu_; }
    const QString& getProjectName() const { return projectName_; }

    void saveSettings();
    void applyFps();
    void applyOrientation();
    void updateLayout();
    void applyBackgroundColor();
    void applyCanvasColor();
    void applyInfoColor();
    void updateMenuChecks();

    // For the platform layer.
    void setWindowSize(int width, int height);
    void setFullScreen(bool on);
    bool getFullScreen() const { return fullScreen_; }
    QSize windowSize() const;
    void printToIde(const QString& text);
    // New window flags without rebuilding the native window: a rebuilt one
    // leaves the canvas's GL drawable behind (a black canvas, and Mesa may
    // crash drawing into it).
    void changeWindowFlags(Qt::WindowFlags flags);

    // The folder under which the canvas keeps one working folder per project
    // ("" when it cannot be had).
    static QString workingRoot();

public slots:
    void actionFull_Screen(bool checked);
    void actionHide_Menu();
    void actionAlwaysOnTop(bool checked);
    void actionAuto_Scale(bool checked);
    void actionResolution();
    void actionFps();
    void actionOrientation();
    void actionScale();
    void actionFitWindow();
    void actionRotate();
    void actionSettings();
    void actionDraw_Infos(bool checked);
    void actionOpen();
    void actionOpen_Directory();
    void actionRestart();
    void projectNameChanged(const QString& projectName);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadSettings();
    void applyAlwaysOnTop();
    void applyAutoScale();
    void applyMenuBar();
    void applyFullScreen();
    void applyZoomStep(int step);
    int menuBarHeight() const;

    MainWindowClass form;
    QActionGroup* resolutionGroup = nullptr;
    QActionGroup* fpsGroup = nullptr;
    QActionGroup* orientationGroup = nullptr;
    int width_ = 320;
    int height_ = 480;
    int fps_ = 60;
    bool autoScale_ = false;
    bool alwaysOnTop_ = false;
    float scale_ = 100;
    bool hideMenu_ = false;
    bool fullScreen_ = false;
    int orientation_ = 0;
    bool drawInfos_ = false;
    QColor backgroundColor_;
    QColor canvasColor_;
    QColor infoColor_;
    QString projectName_;
};

// The process-wide pointer the platform layer and the canvas reach the window by.
extern MainWindow* g_mainWindow;
