/*
 * Builds the player's main window and keeps the menu, the canvas and the saved settings in step.
 * The constructor fills the form, tags each choice action with a number as a Qt property and then
 * loads the settings into member fields. A menu slot reads its number from the sending action,
 * stores it in a field and calls the code that applies it. Changes to size, zoom or orientation
 * meet in updateLayout, which derives the canvas size from the fields. The constructor must create
 * the action groups before loadSettings runs, and the fields are written back to disk when the
 * window is closed.
 */
#include "mainwindow.h"

#include "errordialog.h"
#include "glcanvas.h"
#include "overlay.h"
#include "platformdesktop.h"
#include "projectfolder.h"
#include "settingsdialog.h"

#include "libs/platform/glog.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QResizeEvent>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>

// Set at the start of the constructor and cleared by the destructor, so it is null while no window
// exists. It does not own the window.
MainWindow* g_mainWindow = nullptr;

namespace PlayerLimits {
// These checks share the signature bool(int) so that readInt can take one as a function pointer.
// The dimension and zoom limits are inclusive, and both are used outside the settings code too.
bool validDimension(int value) { return value >= minDimension && value <= maxDimension; }
bool validZoom(int value) { return value >= minZoom && value <= maxZoom; }
// The accepted rates are exactly those the Frame Rate menu offers. A new menu entry has to be
// added here as well, or its saved value would be refused at the next start and replaced by 60.
bool validFps(int value) { return value == 15 || value == 30 || value == 60 || value == unlimitedFps; }
bool validOrientation(int value) { return value >= 0 && value <= 3; }
}  // namespace PlayerLimits

namespace {

// One entry of the Resolution menu. Sizes are given for the device held upright, width before
// height; updateLayout swaps them for landscape, so the table needs no landscape entries.
struct ResolutionEntry {
    const char* objectName;
    const char* text;
    int width, height;
};

// The first eight stand above the separator.
const ResolutionEntry kResolutions[MainWindowClass::resolutionCount] = {
    {"action320x480", "320x480 (iPhone)", 320, 480},
    {"action640x960", "640x960 (iPhone Retina)", 640, 960},
    {"action320x568", "320x568 (iPhone 5)", 320, 568},
    {"action640x1136", "640x1136 (iPhone 5 Retina)", 640, 1136},
    {"action750x1334", "750x1334 (iPhone 6)", 750, 1334},
    {"action1242x2208", "1242x2208 (iPhone 6 Plus)", 1242, 2208},
    {"action768x1024", "768x1024 (iPad)", 768, 1024},
    {"action1536x2048", "1536x2048 (iPad Retina)", 1536, 2048},
    {"action240x320", "240x320", 240, 320},
    {"action240x400", "240x400", 240, 400},
    {"action360x640", "360x640", 360, 640},
    {"action480x800", "480x800", 480, 800},
    {"action480x854", "480x854", 480, 854},
    {"action540x960", "540x960", 540, 960},
    {"action600x800", "600x800", 600, 800},
    {"action600x1024", "600x1024", 600, 1024},
    {"action720x1280", "720x1280", 720, 1280},
    {"action768x1366", "768x1366", 768, 1366},
    {"action800x1280", "800x1280", 800, 1280},
    {"action900x1200", "900x1200", 900, 1200},
    {"action1080x1920", "1080x1920", 1080, 1920},
};

// Creates an action owned by the window, so Qt deletes it together with the window. A null
// shortcut means the action has none. Checkable actions become mutually exclusive when the
// constructor puts them in a group, not here.
QAction* makeAction(QMainWindow* window, const char* objectName, const char* text, const char* shortcut,
                    bool checkable)
{
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setText(QString::fromUtf8(text));
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    action->setCheckable(checkable);
    return action;
}

// The system folder dialog. It returns an empty string when the user cancels, which actionOpen
// takes as "do nothing".
QString defaultDirectoryChooser(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

// The function actionOpen calls to ask for a folder. It is never null: setDirectoryChooser puts
// the default back when given null, so the caller needs no check.
MainWindow::DirectoryChooser s_directoryChooser = defaultDirectoryChooser;

// An integer setting; the fallback when the key is missing, not a number, or
// refused by `valid`.
int readInt(const QSettings& settings, const char* key, int fallback, bool (*valid)(int))
{
    // The key is looked up first so that a missing one gives the fallback silently; a value that
    // is present but out of range is logged before the fallback is used.
    const QVariant value = settings.value(QString::fromLatin1(key));
    if (!value.isValid())
        return fallback;
    bool ok = false;
    int n = value.toInt(&ok);
    if (!ok) {
        // A float written by saveSettings, or typed by hand as "150.0".
        const double d = value.toDouble(&ok);
        // The finite and 1e9 tests keep the cast below within the range of int, where a larger
        // double would be undefined behaviour. The cast drops the fraction: "150.0" gives 150 and
        // "99.9" gives 99.
        if (!ok || !std::isfinite(d) || std::fabs(d) > 1e9)
            return fallback;
        n = static_cast<int>(d);
    }
    // The range test comes after both conversions, so a value read as a double is held to the same
    // limits. A null check accepts every integer.
    if (valid && !valid(n)) {
        glog_w("settings: %s = %d is out of range; using %d", key, n, fallback);
        return fallback;
    }
    return n;
}

bool validComponent(int value) { return value >= 0 && value <= 255; }

// Reads three keys made from the prefix, such as backgroundRed, backgroundGreen and
// backgroundBlue. Each falls back on its own: with fallback 240 and only backgroundGreen missing,
// red and blue keep their saved values and green becomes 240. The result is always opaque.
QColor readColor(const QSettings& settings, const char* prefix, int fallback)
{
    const QString p = QString::fromLatin1(prefix);
    const int r = readInt(settings, (p + "Red").toLatin1().constData(), fallback, validComponent);
    const int g = readInt(settings, (p + "Green").toLatin1().constData(), fallback, validComponent);
    const int b = readInt(settings, (p + "Blue").toLatin1().constData(), fallback, validComponent);
    return QColor(r, g, b, 255);
}

// Writes the keys that readColor reads, so the two must build the names alike. Alpha is not
// stored.
void writeColor(QSettings& settings, const char* prefix, const QColor& color)
{
    // An invalid colour reads as 0, 0, 0.
    const QString p = QString::fromLatin1(prefix);
    settings.setValue(p + "Red", color.isValid() ? color.red() : 0);
    settings.setValue(p + "Green", color.isValid() ? color.green() : 0);
    settings.setValue(p + "Blue", color.isValid() ? color.blue() : 0);
}

// The path is relative to the current directory, so it depends on brivanePlayerMain having moved
// to the executable's folder before the window is built. Both the constructor and loadSettings
// read this file, and saveSettings writes it.
QString playerSettingsPath()
{
    return QString::fromLatin1(ShellText::settingsFolder) + "/" + QString::fromLatin1(ShellText::settingsFile);
}

// A null action or a missing property gives 0, which is also a real value for "orientation",
// "rotate" and "scale". An action connected to one of those slots without its property would
// therefore act as portrait, rotate left or zoom in.
int actionInt(const QAction* action, const char* property)
{
    return action ? action->property(property).toInt() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The form

void MainWindowClass::setupUi(QMainWindow* window)
{
    // A first size for the form; loadSettings replaces it with the saved one. The actions are
    // created before the menus, because the menus below take them as pointers.
    window->resize(320, 480);

    actionRestart = makeAction(window, "actionRestart", "Restart", "Ctrl+R", false);
    actionRestart->setToolTip(QStringLiteral("Restart Player"));
    actionOpen = makeAction(window, "actionOpen", "Open Project", nullptr, false);
    actionOpen_Directory = makeAction(window, "actionOpen_Directory", "Open Directory", nullptr, false);
    actionOpen_Directory->setToolTip(QStringLiteral("Open Brivane Directory"));
    actionExit = makeAction(window, "actionExit", "Exit", "Alt+E", false);
    actionAlways_on_Top = makeAction(window, "actionAlways_on_Top", "Always on Top", nullptr, true);
    actionHide_Menu = makeAction(window, "actionHide_Menu", "Hide Menu", "Alt+M", false);
    actionFull_Screen = makeAction(window, "actionFull_Screen", "Full Screen", "Alt+Return", true);
    actionAuto_Scale = makeAction(window, "actionAuto_Scale", "Auto Scale", "Alt+A", true);
    actionDraw_Infos = makeAction(window, "actionDraw_Infos", "Draw Infos", nullptr, true);
    actionRotate_Left = makeAction(window, "actionRotate_Left", "Rotate Left", "Alt+Left", false);
    actionRotate_Right = makeAction(window, "actionRotate_Right", "Rotate Right", "Alt+Right", false);
    actionPortrait = makeAction(window, "actionPortrait", "Portrait", nullptr, true);
    actionLandscape_Left = makeAction(window, "actionLandscape_Left", "Landscape Left", nullptr, true);
    actionPortrait_Upside_Down =
        makeAction(window, "actionPortrait_Upside_Down", "Portrait Upside Down", nullptr, true);
    actionLandscape_Right = makeAction(window, "actionLandscape_Right", "Landscape Right", nullptr, true);
    // An action has the same index as its entry in kResolutions. The constructor relies on this
    // when it copies width and height from the table to the actions.
    for (int i = 0; i < resolutionCount; ++i)
        resolutions[i] = makeAction(window, kResolutions[i].objectName, kResolutions[i].text, nullptr, true);
    action15_fps = makeAction(window, "action15_fps", "15 fps", nullptr, true);
    action30_fps = makeAction(window, "action30_fps", "30 fps", nullptr, true);
    action60_fps = makeAction(window, "action60_fps", "60 fps", nullptr, true);
    actionUnlimited = makeAction(window, "actionUnlimited", "Unlimited", nullptr, true);
    actionZoom_In = makeAction(window, "actionZoom_In", "Zoom In", "Alt+Up", false);
    actionZoom_Out = makeAction(window, "actionZoom_Out", "Zoom Out", "Alt+Down", false);
    actionQuarter = makeAction(window, "actionQuarter", "25%", nullptr, false);
    actionHalf = makeAction(window, "actionHalf", "50%", nullptr, false);
    actionOriginal = makeAction(window, "actionOriginal", "100%", "Alt+O", false);
    actionDouble = makeAction(window, "actionDouble", "200%", nullptr, false);
    actionTriple = makeAction(window, "actionTriple", "300%", nullptr, false);
    actionFit_To_Window = makeAction(window, "actionFit_To_Window", "Fit To Window", "Alt+W", false);
    actionFit_To_App = makeAction(window, "actionFit_To_App", "Fit To App", "Alt+F", false);
    actionSettings = makeAction(window, "actionSettings", "Settings", nullptr, false);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // A minimum of 1 x 1 lets the user shrink the window below the canvas's fixed size.
    // applyAutoScale switches this minimum on and off with the auto scale option.
    centralWidget->setMinimumSize(1, 1);
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // No spacing and no margins, so the canvas can cover the whole central area. updateLayout
    // counts on it: it takes the window size less the menu bar as the space for the canvas and
    // subtracts nothing else.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    glCanvas = new GLCanvas(centralWidget);
    glCanvas->setObjectName(QStringLiteral("glCanvas"));
    glCanvas->setEnabled(true);
    glCanvas->setFocusPolicy(Qt::StrongFocus);
    horizontalLayout->addWidget(glCanvas);
    verticalLayout->addLayout(horizontalLayout);
    window->setCentralWidget(centralWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 320, 21));
    // The bar gets a palette of its own, so the background colour that applyBackgroundColor later
    // sets on the window is not inherited by the bar. All three colour groups are set to keep the
    // same grey when the window is inactive or disabled.
    QPalette palette;
    const QBrush brush(QColor(240, 240, 240, 255), Qt::SolidPattern);
    palette.setBrush(QPalette::Active, QPalette::Window, brush);
    palette.setBrush(QPalette::Inactive, QPalette::Window, brush);
    palette.setBrush(QPalette::Disabled, QPalette::Window, brush);
    menuBar->setPalette(palette);

    menuFile = new QMenu(QStringLiteral("File"), menuBar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menu_View = new QMenu(QStringLiteral("View"), menuBar);
    menu_View->setObjectName(QStringLiteral("menu_View"));
    menuHardware = new QMenu(QStringLiteral("Hardware"), menuBar);
    menuHardware->setObjectName(QStringLiteral("menuHardware"));
    menuOrientation = new QMenu(QStringLiteral("Orientation"), menuHardware);
    menuOrientation->setObjectName(QStringLiteral("menuOrientation"));
    menuResolution = new QMenu(QStringLiteral("Resolution"), menuHardware);
    menuResolution->setObjectName(QStringLiteral("menuResolution"));
    menuFrame_Rate = new QMenu(QStringLiteral("Frame Rate"), menuHardware);
    menuFrame_Rate->setObjectName(QStringLiteral("menuFrame_Rate"));
    menuZoom2 = new QMenu(QStringLiteral("Zoom"), menuBar);
    menuZoom2->setObjectName(QStringLiteral("menuZoom2"));
    menuConfigurations = new QMenu(QStringLiteral("Configurations"), menuBar);
    menuConfigurations->setObjectName(QStringLiteral("menuConfigurations"));
    window->setMenuBar(menuBar);

    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menu_View->menuAction());
    menuBar->addAction(menuHardware->menuAction());
    menuBar->addAction(menuZoom2->menuAction());
    menuBar->addAction(menuConfigurations->menuAction());

    menuFile->addAction(actionRestart);
    menuFile->addAction(actionOpen);
    menuFile->addAction(actionOpen_Directory);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);

    menu_View->addAction(actionAlways_on_Top);
    menu_View->addAction(actionHide_Menu);
    menu_View->addAction(actionFull_Screen);

    menuHardware->addAction(actionAuto_Scale);
    menuHardware->addAction(actionDraw_Infos);
    menuHardware->addSeparator();
    menuHardware->addAction(menuOrientation->menuAction());
    menuHardware->addAction(menuResolution->menuAction());
    menuHardware->addAction(menuFrame_Rate->menuAction());

    menuOrientation->addAction(actionRotate_Left);
    menuOrientation->addAction(actionRotate_Right);
    menuOrientation->addSeparator();
    menuOrientation->addAction(actionPortrait);
    menuOrientation->addAction(actionLandscape_Left);
    menuOrientation->addAction(actionPortrait_Upside_Down);
    menuOrientation->addAction(actionLandscape_Right);

    for (int i = 0; i < resolutionCount; ++i) {
        // Index 8 is the ninth entry, "240x320", so the separator falls right after the iPad
        // sizes. Entries added to the first part of the table must move this number along.
        if (i == 8)
            menuResolution->addSeparator();
        menuResolution->addAction(resolutions[i]);
    }

    menuFrame_Rate->addAction(action15_fps);
    menuFrame_Rate->addAction(action30_fps);
    menuFrame_Rate->addAction(action60_fps);
    menuFrame_Rate->addSeparator();
    menuFrame_Rate->addAction(actionUnlimited);

    menuZoom2->addAction(actionZoom_In);
    menuZoom2->addAction(actionZoom_Out);
    menuZoom2->addSeparator();
    menuZoom2->addAction(actionQuarter);
    menuZoom2->addAction(actionHalf);
    menuZoom2->addAction(actionOriginal);
    menuZoom2->addAction(actionDouble);
    menuZoom2->addAction(actionTriple);
    menuZoom2->addSeparator();
    menuZoom2->addAction(actionFit_To_Window);
    menuZoom2->addAction(actionFit_To_App);

    menuConfigurations->addAction(actionSettings);

    window->setWindowTitle(QString::fromUtf8(ShellText::windowTitle));
}

// ---------------------------------------------------------------------------
// Construction

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // Set before anything else, so code that runs while the platform hooks and the canvas are
    // being set up can already find the window. Its form is still empty until setupUi has run.
    g_mainWindow = this;
    installDesktopPlatform();
    installInfoOverlay();

    // The canvas makes the native window as it is built; giving it its final
    // stay-on-top or stay-on-bottom hint now spares rebuilding it at the load.
    {
        QSettings settings(playerSettingsPath(), QSettings::IniFormat);
        // The same key is read again in loadSettings. As the window then already carries the
        // matching hint, applyAlwaysOnTop finds no difference and leaves the flags alone.
        const bool onTop = settings.value(QStringLiteral("alwaysOnTop"), false).toBool();
        setWindowFlags(windowFlags() | (onTop ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint));
    }

    form.setupUi(this);

    // The slots hang on triggered, not toggled. setChecked emits only toggled, so updateMenuChecks
    // and setFullScreen can change the check marks without running a slot and applying the change
    // twice.
    connect(form.actionFull_Screen, &QAction::triggered, this, &MainWindow::actionFull_Screen);
    connect(form.actionHide_Menu, &QAction::triggered, this, &MainWindow::actionHide_Menu);
    connect(form.actionAlways_on_Top, &QAction::triggered, this, &MainWindow::actionAlwaysOnTop);
    connect(form.actionAuto_Scale, &QAction::triggered, this, &MainWindow::actionAuto_Scale);
    // All the resolutions share one slot, as do the frame rates, the orientations and the zoom
    // entries. The slot finds out which action was used through sender() and the property set
    // further down.
    for (QAction* a : form.resolutions)
        connect(a, &QAction::triggered, this, &MainWindow::actionResolution);
    for (QAction* a : {form.action15_fps, form.action30_fps, form.action60_fps, form.actionUnlimited})
        connect(a, &QAction::triggered, this, &MainWindow::actionFps);
    for (QAction* a : {form.actionPortrait, form.actionLandscape_Left, form.actionPortrait_Upside_Down,
                       form.actionLandscape_Right})
        connect(a, &QAction::triggered, this, &MainWindow::actionOrientation);
    for (QAction* a : {form.actionZoom_In, form.actionZoom_Out, form.actionQuarter, form.actionHalf,
                       form.actionOriginal, form.actionDouble, form.actionTriple, form.actionFit_To_Window})
        connect(a, &QAction::triggered, this, &MainWindow::actionScale);
    // The two "fit" entries work in opposite directions: Fit To Window goes through actionScale
    // and changes the zoom to suit the window, while this one resizes the window to suit the
    // canvas.
    connect(form.actionFit_To_App, &QAction::triggered, this, &MainWindow::actionFitWindow);
    connect(form.actionRotate_Left, &QAction::triggered, this, &MainWindow::actionRotate);
    connect(form.actionRotate_Right, &QAction::triggered, this, &MainWindow::actionRotate);
    connect(form.actionSettings, &QAction::triggered, this, &MainWindow::actionSettings);
    connect(form.actionDraw_Infos, &QAction::triggered, this, &MainWindow::actionDraw_Infos);
    connect(form.actionOpen, &QAction::triggered, this, &MainWindow::actionOpen);
    connect(form.actionOpen_Directory, &QAction::triggered, this, &MainWindow::actionOpen_Directory);
    connect(form.actionRestart, &QAction::triggered, this, &MainWindow::actionRestart);
    connect(form.actionExit, &QAction::triggered, this, &QWidget::close);
    connect(form.glCanvas, &GLCanvas::projectNameChanged, this, &MainWindow::projectNameChanged);

    // Shortcuts that must work while the menu bar is hidden.
    addAction(form.actionExit);
    addAction(form.actionRotate_Left);
    addAction(form.actionRotate_Right);
    addAction(form.actionOriginal);
    addAction(form.actionHide_Menu);
    addAction(form.actionFull_Screen);
    addAction(form.actionAuto_Scale);
    addAction(form.actionZoom_In);
    addAction(form.actionZoom_Out);
    addAction(form.actionFit_To_Window);

    form.actionRotate_Left->setProperty("rotate", 0);
    form.actionRotate_Right->setProperty("rotate", 1);
    // These numbers are what orientation_ holds, what is saved and what the canvas is given.
    // Elsewhere 1 and 3 count as landscape, and actionRotate uses the number as an index into its
    // tables.
    form.actionPortrait->setProperty("orientation", 0);
    form.actionLandscape_Left->setProperty("orientation", 1);
    form.actionPortrait_Upside_Down->setProperty("orientation", 2);
    form.actionLandscape_Right->setProperty("orientation", 3);
    for (int i = 0; i < MainWindowClass::resolutionCount; ++i) {
        form.resolutions[i]->setProperty("width", kResolutions[i].width);
        form.resolutions[i]->setProperty("height", kResolutions[i].height);
    }
    form.action15_fps->setProperty("fps", 15);
    form.action30_fps->setProperty("fps", 30);
    form.action60_fps->setProperty("fps", 60);
    form.actionUnlimited->setProperty("fps", PlayerLimits::unlimitedFps);
    // "scale" holds either a command or a percentage: 0 steps in, 1 steps out, 2 fits the window,
    // and anything else is the zoom itself. So 0, 1 and 2 cannot be offered as percentages;
    // applyZoomStep decodes them.
    form.actionZoom_In->setProperty("scale", 0);
    form.actionZoom_Out->setProperty("scale", 1);
    form.actionQuarter->setProperty("scale", 25);
    form.actionHalf->setProperty("scale", 50);
    form.actionOriginal->setProperty("scale", 100);
    form.actionDouble->setProperty("scale", 200);
    form.actionTriple->setProperty("scale", 300);
    form.actionFit_To_Window->setProperty("scale", 2);

    // Exclusive groups keep one choice checked at a time when the user clicks. They are also how
    // updateMenuChecks, applyAutoScale and actionRotate find the actions, so they must exist
    // before loadSettings is called.
    resolutionGroup = new QActionGroup(this);
    resolutionGroup->setExclusive(true);
    for (QAction* a : form.resolutions)
        resolutionGroup->addAction(a);
    fpsGroup = new QActionGroup(this);
    fpsGroup->setExclusive(true);
    for (QAction* a : {form.action15_fps, form.action30_fps, form.action60_fps, form.actionUnlimited})
        fpsGroup->addAction(a);
    orientationGroup = new QActionGroup(this);
    orientationGroup->setExclusive(true);
    for (QAction* a : {form.actionPortrait, form.actionLandscape_Left, form.actionPortrait_Upside_Down,
                       form.actionLandscape_Right})
        orientationGroup->addAction(a);

    // Last, because it reaches the canvas, the menu actions and the groups. It also shows the
    // window, through applyAlwaysOnTop.
    loadSettings();
}

MainWindow::~MainWindow()
{
    // The canvas goes first, while the window is whole: a running project's
    // exit listeners may still ask the window for its size or title.
    delete form.glCanvas;
    // closeEvent tests this pointer before it uses the canvas. Deleting the canvas has already
    // taken it out of its parent, so Qt does not delete it a second time with the central widget.
    form.glCanvas = nullptr;
    uninstallInfoOverlay();
    uninstallDesktopPlatform();
    // If another window has been created since, the pointer belongs to that one and must stay.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

MainWindow* MainWindow::instance()
{
    return g_mainWindow;
}

void MainWindow::setDirectoryChooser(DirectoryChooser chooser)
{
    s_directoryChooser = chooser ? chooser : defaultDirectoryChooser;
}

int MainWindow::menuBarHeight() const
{
    // The height the layout gives the bar, known before the window is shown.
    return std::max(form.menuBar->sizeHint().height(), 1);
}

// ---------------------------------------------------------------------------
// Settings

void MainWindow::loadSettings()
{
    // Full screen and the hidden menu are not saved, so loading starts without either. The
    // remaining values come from two stores: window geometry and colours from the default
    // QSettings location, and the simulated device's values from the player's own settings file.
    fullScreen_ = false;
    form.actionFull_Screen->setChecked(false);
    hideMenu_ = false;

    {
        QSettings settings;
        // The default leaves 320 x 480 for the canvas under the menu bar: with a bar 21 pixels
        // high the window is 320 x 501.
        QSize size = settings.value(QStringLiteral("size"), QSize(320, 480 + menuBarHeight())).toSize();
        // A damaged or absurd size is replaced as a whole, not clamped side by side. The bound is
        // four times the largest device dimension because this is the size of the window, which
        // zoom can make larger than the device.
        if (!size.isValid() || size.width() > PlayerLimits::maxDimension * 4 ||
            size.height() > PlayerLimits::maxDimension * 4)
            size = QSize(320, 480 + menuBarHeight());
        resize(size);
        const QVariant pos = settings.value(QStringLiteral("pos"), QPoint(0, 0));
        move(pos.canConvert<QPoint>() ? pos.toPoint() : QPoint(0, 0));
        backgroundColor_ = readColor(settings, "background", 240);
        canvasColor_ = readColor(settings, "canvas", 255);
        infoColor_ = readColor(settings, "info", 0);
    }
    applyBackgroundColor();
    applyCanvasColor();
    applyInfoColor();

    {
        // Each value is checked on its own, so one bad entry falls back to its default without
        // discarding the others. The booleans have no range to check.
        QSettings settings(playerSettingsPath(), QSettings::IniFormat);
        width_ = readInt(settings, "width", 320, PlayerLimits::validDimension);
        height_ = readInt(settings, "height", 480, PlayerLimits::validDimension);
        scale_ = static_cast<float>(readInt(settings, "scale", 100, PlayerLimits::validZoom));
        fps_ = readInt(settings, "fps", 60, PlayerLimits::validFps);
        orientation_ = readInt(settings, "orientation", 0, PlayerLimits::validOrientation);
        drawInfos_ = settings.value(QStringLiteral("drawInfos"), false).toBool();
        autoScale_ = settings.value(QStringLiteral("autoScale"), false).toBool();
        alwaysOnTop_ = settings.value(QStringLiteral("alwaysOnTop"), false).toBool();
    }

    // Must come before applyAutoScale. With auto scale off, that method copies the size of the
    // checked resolution into width_ and height_, so a check mark left from earlier would
    // overwrite the size just loaded. When the loaded size is not in the menu, nothing is checked
    // and the size stays.
    updateMenuChecks();
    form.glCanvas->setFps(fps_);
    form.glCanvas->setDrawInfos(drawInfos_);
    applyAlwaysOnTop();
    applyAutoScale();
    applyOrientation();
    updateLayout();
}

void MainWindow::saveSettings()
{
    // The window leaves full screen before its position and size are read, and returns to it at
    // the end if fullScreen_ is set. The field itself is left as it is.
    if (fullScreen_)
        showNormal();

    {
        QSettings settings;
        settings.setValue(QStringLiteral("pos"), pos());
        settings.setValue(QStringLiteral("size"), size());
        writeColor(settings, "background", backgroundColor_);
        writeColor(settings, "canvas", canvasColor_);
        writeColor(settings, "info", infoColor_);
        // QSettings would otherwise write at some later time. Syncing now makes status() report a
        // failed write here, where it is logged; the player goes on either way.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            glog_w("settings: cannot write %s", settings.fileName().toUtf8().constData());
    }
    {
        // The folder beside the executable may not exist yet.
        QDir().mkpath(QString::fromLatin1(ShellText::settingsFolder));
        QSettings settings(playerSettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("orientation"), orientation_);
        settings.setValue(QStringLiteral("alwaysOnTop"), alwaysOnTop_);
        settings.setValue(QStringLiteral("autoScale"), autoScale_);
        settings.setValue(QStringLiteral("width"), width_);
        settings.setValue(QStringLiteral("height"), height_);
        settings.setValue(QStringLiteral("fps"), fps_);
        // The field is a float, but loadSettings and applyZoomStep both store whole numbers in it,
        // so reading it back through readInt loses nothing.
        settings.setValue(QStringLiteral("scale"), scale_);
        settings.setValue(QStringLiteral("drawInfos"), drawInfos_);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            glog_w("settings: cannot write %s", settings.fileName().toUtf8().constData());
    }

    if (fullScreen_)
        showFullScreen();
}

// Sets the check marks from the fields and runs no slot. In each group the old mark is removed
// first, so a value with no entry, such as a size of 500 x 700, leaves the whole group unchecked
// instead of showing the previous choice.
void MainWindow::updateMenuChecks()
{
    if (QAction* checked = resolutionGroup->checkedAction())
        checked->setChecked(false);
    for (QAction* a : resolutionGroup->actions()) {
        if (actionInt(a, "width") == width_ && actionInt(a, "height") == height_) {
            a->setChecked(true);
            break;
        }
    }
    if (QAction* checked = fpsGroup->checkedAction())
        checked->setChecked(false);
    for (QAction* a : fpsGroup->actions()) {
        if (actionInt(a, "fps") == fps_) {
            a->setChecked(true);
            break;
        }
    }
    if (QAction* checked = orientationGroup->checkedAction())
        checked->setChecked(false);
    for (QAction* a : orientationGroup->actions()) {
        if (actionInt(a, "orientation") == orientation_) {
            a->setChecked(true);
            break;
        }
    }
    form.actionDraw_Infos->setChecked(drawInfos_);
    form.actionAlways_on_Top->setChecked(alwaysOnTop_);
    form.actionAuto_Scale->setChecked(autoScale_);
}

// ---------------------------------------------------------------------------
// Applying the settings

void MainWindow::applyFps()
{
    form.glCanvas->setFps(fps_);
}

// The canvas is told the orientation before its size changes; updateLayout then swaps the sides if
// needed.
void MainWindow::applyOrientation()
{
    form.glCanvas->setHardwareOrientation(orientation_);
    updateLayout();
}

// Derives the canvas size from width_, height_, scale_ and orientation_. width_ and height_
// describe the device held upright in every orientation: 320 x 480 at 100% gives a canvas of 320 x
// 480 in portrait and 480 x 320 in landscape. With auto scale on, the two fields are first
// overwritten from the window.
void MainWindow::updateLayout()
{
    const bool landscape = orientation_ == 1 || orientation_ == 3;
    if (autoScale_) {
        // The central area as it is about to be: the window's client area less
        // the menu bar while it shows. Read from the central widget itself it
        // would lag one layout pass behind a menu bar just hidden or shown.
        const int areaWidth = std::max(width(), 1);
        const int areaHeight = std::max(height() - (hideMenu_ ? 0 : menuBarHeight()), 1);
        // The area is turned back into upright terms. In landscape a window of 800 x 621 with a 21
        // pixel menu bar has an area of 800 x 600, stored as width_ 600 and height_ 800; the swap
        // below makes it 800 x 600 again.
        width_ = landscape ? areaHeight : areaWidth;
        height_ = landscape ? areaWidth : areaHeight;
    }

    // Two factors come from the zoom. The widget's size is in logical pixels, so f uses the zoom
    // alone, while canvasScale includes the screen's pixel ratio. At 50% on a screen of ratio 2, r
    // is 100, canvasScale is 1 and f is 2, so a 320 x 480 device gets a 160 x 240 widget. The test
    // keeps both divisions away from zero.
    const int r = static_cast<int>(scale_ * devicePixelRatio());
    float canvasScale = 1, f = 1;
    if (r > 0 && scale_ > 0) {
        canvasScale = 100.0f / static_cast<float>(r);
        f = 100.0f / scale_;
    }
    form.glCanvas->setScale(canvasScale);

    // Never a canvas of zero size, whatever the zoom.
    const int w = std::max(static_cast<int>(static_cast<float>(width_) / f), 1);
    const int h = std::max(static_cast<int>(static_cast<float>(height_) / f), 1);
    // The size is fixed so that the surrounding layout cannot stretch the canvas away from the
    // chosen zoom. An orientation outside 0 to 3 would leave the previous size in place.
    if (orientation_ == 0 || orientation_ == 2)
        form.glCanvas->setFixedSize(w, h);
    else if (landscape)
        form.glCanvas->setFixedSize(h, w);

    // The canvas is given the upright size without zoom or swap. Zoom reaches it through setScale
    // and the orientation through setHardwareOrientation.
    form.glCanvas->setHardwareDimensions(width_, height_);
}

void MainWindow::applyBackgroundColor()
{
    QPalette palette;
    // An invalid colour is painted black, which matches the 0, 0, 0 that writeColor saves for it,
    // so the window looks the same after a restart.
    const QBrush brush(backgroundColor_.isValid() ? backgroundColor_ : QColor(0, 0, 0), Qt::SolidPattern);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, brush);
    setPalette(palette);
}

void MainWindow::applyCanvasColor()
{
    // The canvas takes components from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. An invalid
    // colour counts as black, as for the background.
    const QColor c = canvasColor_.isValid() ? canvasColor_ : QColor(0, 0, 0);
    form.glCanvas->setCanvasColor(c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f);
}

void MainWindow::applyInfoColor()
{
    const QColor c = infoColor_.isValid() ? infoColor_ : QColor(0, 0, 0);
    form.glCanvas->setInfoColor(c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f);
}

// The window carries exactly one of the two hints: with the option off it is asked to stay below
// other windows, not merely to behave normally. Both are cleared first because they contradict
// each other.
void MainWindow::applyAlwaysOnTop()
{
    Qt::WindowFlags flags = windowFlags();
    flags &= ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    flags |= alwaysOnTop_ ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
    if (flags != windowFlags())
        changeWindowFlags(flags);
    show();
}

// setWindowFlags hides the widget and may rebuild its native window, which the canvas inside
// depends on. Once a native window exists, the flags are therefore recorded in the widget without
// that step and then given to the window directly. Before that there is nothing to preserve, and
// the ordinary call will do.
void MainWindow::changeWindowFlags(Qt::WindowFlags flags)
{
    QWindow* handle = windowHandle();
    if (!handle) {
        setWindowFlags(flags);
        return;
    }
    overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void MainWindow::applyAutoScale()
{
    if (autoScale_) {
        form.centralWidget->setMinimumSize(1, 1);
    } else {
        form.centralWidget->setMinimumSize(0, 0);
        // Turning auto scale off returns to the checked resolution. If none is checked, width_ and
        // height_ keep what they had, which may be the last size taken from the window.
        if (QAction* checked = resolutionGroup->checkedAction()) {
            width_ = actionInt(checked, "width");
            height_ = actionInt(checked, "height");
        }
    }
    // While the window decides the size, a resolution picked from the menu would be overwritten by
    // the next updateLayout, so the entries are disabled.
    resolutionGroup->setEnabled(!autoScale_);
    updateLayout();
}

void MainWindow::applyMenuBar()
{
    form.menuBar->setHidden(hideMenu_);
}

void MainWindow::applyFullScreen()
{
    if (fullScreen_)
        showFullScreen();
    else
        showNormal();
}

// ---------------------------------------------------------------------------
// Slots

void MainWindow::actionFull_Screen(bool checked)
{
    // The action is set as well as the field, so the mark is right even when the method is called
    // directly and not from the menu.
    fullScreen_ = checked;
    form.actionFull_Screen->setChecked(checked);
    applyFullScreen();
}

void MainWindow::actionHide_Menu()
{
    // The new state is taken from the bar itself, not from the field: a bar that is showing gives
    // true, so it gets hidden. isHidden reports an explicit hide, so the answer does not depend on
    // whether the window is visible. The layout follows because auto scale gains or loses the
    // height of the bar.
    hideMenu_ = !form.menuBar->isHidden();
    applyMenuBar();
    updateLayout();
}

void MainWindow::actionAlwaysOnTop(bool checked)
{
    alwaysOnTop_ = checked;
    applyAlwaysOnTop();
}

void MainWindow::actionAuto_Scale(bool checked)
{
    autoScale_ = checked;
    applyAutoScale();
}

void MainWindow::actionResolution()
{
    // sender() is null when the method is called directly and not by a signal. There is then no
    // action to read a size from, and nothing changes.
    const QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    width_ = actionInt(action, "width");
    height_ = actionInt(action, "height");
    updateLayout();
}

void MainWindow::actionFps()
{
    const QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    fps_ = actionInt(action, "fps");
    form.glCanvas->setFps(fps_);
}

void MainWindow::actionOrientation()
{
    const QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    orientation_ = actionInt(action, "orientation");
    applyOrientation();
}

// Changes scale_ and leaves the layout to the caller. The argument is the "scale" property: 0, 1
// and 2 are commands, any other value is a percentage. Steps are one point, so 100 becomes 101 or
// 99.
void MainWindow::applyZoomStep(int v)
{
    const int c = static_cast<int>(scale_);
    int next = c;
    if (v == 0) {
        next = c + 1;
    } else if (v == 1) {
        next = c >= 2 ? c - 1 : c;
    } else if (v == 2) {
        const int canvasWidth = form.glCanvas->width();
        const int canvasHeight = form.glCanvas->height();
        // An empty canvas gives no ratio to work with, and the divisions below would be by zero.
        // The zoom stays as it was.
        if (canvasWidth <= 0 || canvasHeight <= 0)
            return;
        // Scales the current zoom by the room available in each direction and keeps the smaller
        // result, so the whole canvas fits. At 100% with a 320 x 480 canvas in a 640 x 720 area,
        // height allows 150 and width 200, so the zoom becomes 150. Truncating avoids rounding up
        // past the edge, and the limits are applied while the value is a double so that the cast
        // stays in range.
        const double a = std::trunc(static_cast<double>(scale_) * form.centralWidget->height() / canvasHeight);
        const double b = std::trunc(static_cast<double>(scale_) * form.centralWidget->width() / canvasWidth);
        next = static_cast<int>(std::max(std::min(std::min(a, b), double(PlayerLimits::maxZoom)), 0.0));
    } else {
        next = v;
    }
    // The one place where every case is held to the zoom limits, including a percentage passed
    // straight through.
    scale_ = static_cast<float>(std::min(std::max(next, PlayerLimits::minZoom), PlayerLimits::maxZoom));
}

void MainWindow::actionScale()
{
    const QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    applyZoomStep(actionInt(action, "scale"));
    updateLayout();
}

void MainWindow::actionFitWindow()
{
    // The size hint is worked out from the fixed canvas and the menu bar, so the window closes
    // around the canvas at its current zoom.
    resize(sizeHint());
}

void MainWindow::actionRotate()
{
    const QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int r = actionInt(action, "rotate");
    // Each table gives the next orientation for the current one. From portrait, 0, left leads to 1
    // and right to 3; the tables undo each other, and four turns the same way come back to the
    // start.
    static const int left[4] = {1, 2, 3, 0};
    static const int right[4] = {3, 0, 1, 2};
    if (PlayerLimits::validOrientation(orientation_)) {
        const int next = r == 0 ? left[orientation_] : right[orientation_];
        for (QAction* a : orientationGroup->actions()) {
            if (actionInt(a, "orientation") == next) {
                // Triggering the menu action, instead of setting the field, moves the check mark
                // and runs actionOrientation, which stores and applies the new value.
                a->trigger();
                break;
            }
        }
    }
    applyOrientation();
}

void MainWindow::actionSettings()
{
    // exec runs its own event loop until the dialog closes, so the rest of the window's events are
    // still handled in the meantime and the dialog can be deleted straight afterwards.
    auto* dialog = new SettingsDialog(this, nullptr);
    dialog->exec();
    delete dialog;
}

void MainWindow::actionDraw_Infos(bool checked)
{
    drawInfos_ = checked;
    form.glCanvas->setDrawInfos(checked);
}

// Returns an empty string, after logging the reason, when the folder cannot be used. actionOpen
// then starts from the home directory, while actionOpen_Directory and actionRestart do nothing.
QString MainWindow::workingRoot()
{
    std::string error;
    const std::string root = projectfolder::workingRoot(&error);
    if (root.empty()) {
        glog_w("the working root cannot be used: %s", error.c_str());
        return QString();
    }
    return QString::fromUtf8(root.c_str());
}

void MainWindow::actionOpen()
{
    const QString root = workingRoot();
    const QString start = root.isEmpty() ? QDir::homePath() : QDir(root).absolutePath();
    const QString chosen = s_directoryChooser(this, QString::fromUtf8(ShellText::openFolderCaption), start);
    if (chosen.isEmpty())
        return;
    // This only hands the folder to the canvas. projectName_ and the title change later, when the
    // canvas emits projectNameChanged.
    form.glCanvas->setPendingProjectFolder(QDir(chosen).absolutePath());
}

void MainWindow::actionOpen_Directory()
{
    const QString root = workingRoot();
    if (root.isEmpty())
        return;
    QDir dir(root);
    // With no project open the working root itself is shown. A relative project name is resolved
    // under the root; an absolute one is used unchanged.
    const QString path = projectName_.isEmpty() ? dir.absolutePath() : dir.absoluteFilePath(projectName_);
    // A local path, so "file://" and the absolute path's own leading "/".
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::actionRestart()
{
    // Without a project name there is nothing to restart. The name is resolved against the working
    // root in the same way as in actionOpen_Directory.
    if (projectName_.isEmpty())
        return;
    const QString root = workingRoot();
    if (root.isEmpty())
        return;
    form.glCanvas->setPendingProjectFolder(QDir(root).absoluteFilePath(projectName_));
    // The window starts the new run with the ordinary cursor and plain window flags, and its
    // full-screen or normal state is applied again from fullScreen_.
    setCursor(Qt::ArrowCursor);
    changeWindowFlags(Qt::Window);
    applyFullScreen();
}

// Stores the name that Restart and Open Directory use later and brings the window to the front. An
// empty name leaves the bare window title; otherwise the name goes before it, separated by " - ".
void MainWindow::projectNameChanged(const QString& projectName)
{
    show();
    raise();
    activateWindow();
    projectName_ = projectName;
    const QString title = QString::fromUtf8(ShellText::windowTitle);
    setWindowTitle(projectName_.isEmpty() ? title : projectName_ + " - " + title);
}

// ---------------------------------------------------------------------------
// Platform layer

void MainWindow::setWindowSize(int w, int h)
{
    // Both sides are checked before any field changes, so a refused request leaves the window
    // exactly as it was. The size is for the device held upright, like width_ and height_.
    if (!PlayerLimits::validDimension(w) || !PlayerLimits::validDimension(h)) {
        glog_w("window size %d x %d refused", w, h);
        return;
    }
    width_ = w;
    height_ = h;
    // A fixed canvas larger than the new size would hold the window open:
    // lay it out first, unless auto scale takes the size from the window.
    if (!autoScale_) {
        updateLayout();
        // The minimum size follows the canvas only at the next layout pass.
        for (QLayout* l : {static_cast<QLayout*>(form.verticalLayout), layout()}) {
            // The inner layout is refreshed before the window's own, because the outer minimum is
            // computed from the inner one. In the other order the window could still be held at
            // the old canvas size when it is resized below.
            if (l) {
                l->invalidate();
                l->activate();
            }
        }
    }
    // The window needs the menu bar's height on top of the canvas. For 320 x 480 with a 21 pixel
    // bar that is 320 x 501 in portrait and 480 x 341 in landscape.
    const int extra = hideMenu_ ? 0 : menuBarHeight();
    if (orientation_ == 1 || orientation_ == 3)
        resize(h, w + extra);
    else
        resize(w, h + extra);
    // With auto scale on, this is the call that takes width_ and height_ from the window as
    // resized, replacing the values stored above.
    updateLayout();
}

// Auto scale follows full screen both ways, so the canvas fills the screen. Leaving full screen
// therefore turns auto scale off even if it was on before, and applyAutoScale goes back to the
// checked resolution. If the window system delivers the new size later, resizeEvent lays the
// canvas out again.
void MainWindow::setFullScreen(bool on)
{
    autoScale_ = on;
    fullScreen_ = on;
    form.actionFull_Screen->setChecked(on);
    form.actionAuto_Scale->setChecked(on);
    applyFullScreen();
    applyAutoScale();
}

QSize MainWindow::windowSize() const
{
    // The visible area as it stands on screen, not turned upright: after setWindowSize(320, 480)
    // in landscape the area asked for is 480 x 320. The zoom is not taken out either.
    return QSize(width(), height() - (form.menuBar->isHidden() ? 0 : menuBarHeight()));
}

void MainWindow::printToIde(const QString& text)
{
    GLCanvas::printLine(text);
}

// ---------------------------------------------------------------------------
// Events

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // Without auto scale the canvas keeps its fixed size whatever the window does, so there is
    // nothing to recompute.
    QMainWindow::resizeEvent(event);
    if (autoScale_)
        updateLayout();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Settings are saved here and not in the destructor, so a window deleted without being closed
    // saves nothing. It happens while the canvas and the window are still whole, and before the
    // base class handles the event.
    saveSettings();
    QMainWindow::closeEvent(event);
    // The error dialog is a window of its own: left open, it would keep the
    // player running with no main window.
    if (event->isAccepted() && form.glCanvas)
        form.glCanvas->errorDialog()->close();
}
