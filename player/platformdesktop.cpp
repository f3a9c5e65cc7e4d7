#include "platformdesktop.h"

#include "mainwindow.h"

#include "luabinding/applicationbinder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace {

int s_fps = 60;
DesktopPrintSink s_printSink = nullptr;

void printLine(const QString& line)
{
    if (s_printSink)
        s_printSink(line);
    else if (MainWindow* window = MainWindow::instance())
        window->printToIde(line);
}

void printList(const char* header, const QStringList& items)
{
    printLine(QString::fromUtf8(header));
    for (const QString& item : items)
        printLine(QStringLiteral("- ") + item);
}

const QStringList& setSignatures()
{
    static const QStringList list = {
        QStringLiteral("cursor(type)"),       QStringLiteral("windowPosition(x,y)"),
        QStringLiteral("windowSize(w,h)"),    QStringLiteral("minimumSize(w,h)"),
        QStringLiteral("maximumSize(w,h)"),   QStringLiteral("windowColor(r,g,b)"),
        QStringLiteral("windowTitle(text)"),  QStringLiteral("windowModel(type)"),
    };
    return list;
}

const QStringList& getSignatures()
{
    static const QStringList list = {QStringLiteral("[x,y] windowPosition"), QStringLiteral("[w,h] windowSize"),
                                     QStringLiteral("[w,h] screenSize")};
    return list;
}

Qt::WindowFlags windowModelFlags(int index, Qt::WindowFlags current)
{
    switch (index) {
    case 0: return Qt::Window;
    case 1: return current | Qt::WindowStaysOnTopHint;
    case 2: return current | Qt::WindowStaysOnBottomHint;
    case 3: return current | Qt::FramelessWindowHint;
    case 4: return Qt::Window | Qt::CustomizeWindowHint;
    case 5: return Qt::Window | Qt::WindowTitleHint;
    case 6: return Qt::Window | Qt::WindowMinimizeButtonHint;
    case 7: return Qt::Window | Qt::WindowMaximizeButtonHint;
    case 8: return Qt::Window | Qt::WindowCloseButtonHint;
    case 9: return Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint;
    case 10: return Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    case 11: return Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    default: return Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
    }
}

int component(int value)
{
    return value >= 0 && value <= 255 ? value : 255;
}

// Window geometry from a project, held where the toolkit's arithmetic on it
// cannot overflow.
int position(int value)
{
    return std::max(-1000000, std::min(value, 1000000));
}

int sizeLimit(int value, int largest)
{
    return std::max(0, std::min(value, largest));
}

// The binding's road to the functions above.
class DesktopPlatform : public ApplicationPlatform {
public:
    void openUrl(const char* url) override { ::openUrl(QString::fromUtf8(url)); }
    bool canOpenUrl(const char* url) override { return ::canOpenUrl(QString::fromUtf8(url)); }
    void vibrate(int) override { ::vibrate(); }
    void setKeepAwake(bool on) override { ::setKeepAwake(on); }
    void setWindowSize(int width, int height) override { ::setWindowSize(width, height); }
    void setFullScreen(bool on) override { ::setFullScreen(on); }
    std::string getDeviceName() override { return ::getDeviceName().toUtf8().toStdString(); }
    std::string getLocale() override { return ::getLocale().toUtf8().toStdString(); }
    std::string getLanguage() override { return ::getLanguage().toUtf8().toStdString(); }
    int getFps() override { return ::getFps(); }
    void setFps(int fps) override { ::setFps(fps); }
    void exitApplication() override { ::exitApplication(); }
    std::vector<std::string> getDeviceInfo() override
    {
        std::vector<std::string> out;
        for (const QString& entry : ::getDeviceInfo())
            out.push_back(entry.toUtf8().toStdString());
        return out;
    }
    void setDesktopProperty(const char* name, const char* value) override
    {
        ::setDesktopProperty(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    std::string getDesktopProperty(const char* name) override
    {
        return ::getDesktopProperty(QString::fromUtf8(name)).toUtf8().toStdString();
    }
};

DesktopPlatform s_desktopPlatform;

}  // namespace

const QStringList& desktopCursorNames()
{
    static const QStringList list = {
        QStringLiteral("arrow"),        QStringLiteral("upArrow"),   QStringLiteral("cross"),
        QStringLiteral("wait"),         QStringLiteral("IBeam"),     QStringLiteral("sizeVer"),
        QStringLiteral("sizeHor"),      QStringLiteral("sizeBDiag"), QStringLiteral("sizeFDiag"),
        QStringLiteral("sizeAll"),      QStringLiteral("blank"),     QStringLiteral("splitV"),
        QStringLiteral("splitH"),       QStringLiteral("pointingHand"), QStringLiteral("forbidden"),
        QStringLiteral("whatsThis"),    QStringLiteral("busy"),      QStringLiteral("openHand"),
        QStringLiteral("closedHand"),   QStringLiteral("dragCopy"),  QStringLiteral("dragMove"),
        QStringLiteral("dragLink"),
    };
    return list;
}

const QStringList& desktopWindowModelNames()
{
    static const QStringList list = {
        QStringLiteral("reset"),        QStringLiteral("stayOnTop"),    QStringLiteral("stayOnBottom"),
        QStringLiteral("frameless"),    QStringLiteral("noTitleBar"),   QStringLiteral("noButton"),
        QStringLiteral("onlyMinimize"), QStringLiteral("onlyMaximize"), QStringLiteral("onlyClose"),
        QStringLiteral("noMinimize"),   QStringLiteral("noMaximize"),   QStringLiteral("noClose"),
        QStringLiteral("helpButton"),
    };
    return list;
}

void setKeepAwake(bool) {}

void vibrate() {}

void setWindowSize(int width, int height)
{
    if (MainWindow* window = MainWindow::instance())
        window->setWindowSize(width, height);
}

void setFullScreen(bool on)
{
    if (MainWindow* window = MainWindow::instance())
        window->setFullScreen(on);
}

QString getDeviceName()
{
    return QHostInfo::localHostName();
}

QString getLocale()
{
    return QLocale().name();
}

QString getLanguage()
{
    return getLocale().split(QLatin1Char('_'), Qt::KeepEmptyParts).first();
}

void openUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl::fromEncoded(url.toUtf8(), QUrl::TolerantMode));
}

bool canOpenUrl(const QString&)
{
    return true;
}

int getFps()
{
    return s_fps;
}

void setFps(int fps)
{
    s_fps = fps;
}

void exitApplication()
{
    if (MainWindow* window = MainWindow::instance())
        window->saveSettings();
    QCoreApplication::quit();
}

QStringList getDeviceInfo()
{
    return QStringList() << QStringLiteral("Linux");
}

void setDesktopProperty(const QString& name, const QString& value)
{
    const QStringList fields = value.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    const int i1 = fields.size() > 0 ? fields[0].toInt() : 0;
    const int i2 = fields.size() > 1 ? fields[1].toInt() : 0;
    const int i3 = fields.size() > 2 ? fields[2].toInt() : 0;
    const QString t = fields.size() > 3 ? fields[3] : QString();

    MainWindow* window = MainWindow::instance();
    if (name == QLatin1String("cursor")) {
        const int index = desktopCursorNames().indexOf(t);
        if (index < 0)
            printList("Accepted value for cursor :", desktopCursorNames());
        else if (window)
            window->setCursor(QCursor(static_cast<Qt::CursorShape>(index)));
    } else if (name == QLatin1String("windowPosition")) {
        if (window)
            window->move(position(i1), position(i2));
    } else if (name == QLatin1String("windowSize")) {
        if (window)
            window->setWindowSize(i1, i2);
    } else if (name == QLatin1String("minimumSize")) {
        if (window)
            window->setMinimumSize(sizeLimit(i1, PlayerLimits::maxDimension), sizeLimit(i2, PlayerLimits::maxDimension));
    } else if (name == QLatin1String("maximumSize")) {
        if (window)
            window->setMaximumSize(sizeLimit(i1, QWIDGETSIZE_MAX), sizeLimit(i2, QWIDGETSIZE_MAX));
    } else if (name == QLatin1String("windowColor")) {
        if (window) {
            QPalette palette;
            const QBrush brush(QColor(component(i1), component(i2), component(i3), 255), Qt::SolidPattern);
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setBrush(group, QPalette::Window, brush);
            window->setPalette(palette);
        }
    } else if (name == QLatin1String("windowTitle")) {
        if (window)
            window->setWindowTitle(t);
    } else if (name == QLatin1String("windowModel")) {
        const int index = desktopWindowModelNames().indexOf(t);
        if (index < 0) {
            printList("Accepted value for windowModel :", desktopWindowModelNames());
        } else if (window) {
            window->changeWindowFlags(windowModelFlags(index, window->windowFlags()));
            if (window->getFullScreen())
                window->showFullScreen();
            else
                window->showNormal();
        }
    } else {
        printList("Accepted value for Desktop's application:set()", setSignatures());
    }
}

QString getDesktopProperty(const QString& name)
{
    MainWindow* window = MainWindow::instance();
    if (name == QLatin1String("windowPosition")) {
        const QPoint p = window ? window->pos() : QPoint();
        return QString::number(p.x()) + "|" + QString::number(p.y());
    }
    if (name == QLatin1String("windowSize")) {
        const QSize s = window ? window->windowSize() : QSize(0, 0);
        return QString::number(s.width()) + "|" + QString::number(s.height());
    }
    if (name == QLatin1String("screenSize")) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        return QString::number(area.width()) + "|" + QString::number(area.height());
    }
    printList("Accepted value for Desktop's application:get()", getSignatures());
    return QString();
}

void installDesktopPlatform()
{
    setApplicationPlatform(&s_desktopPlatform);
}

void uninstallDesktopPlatform()
{
    if (applicationPlatform() == &s_desktopPlatform)
        setApplicationPlatform(nullptr);
}

void setDesktopPrintSink(DesktopPrintSink sink)
{
    s_printSink = sink;
}
