// The example project played the way a newcomer plays it: copied into the
// working root and chosen with File > Open Project. It runs, draws, takes
// input, and a key press that raises an error ends the run in the dialog.
#include "desktoptest.h"

#include "errordialog.h"
#include "glcanvas.h"
#include "mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QTextEdit>

#include <cstdlib>
#include <memory>

namespace {

QString s_folder;
QString chooseExample(QWidget*, const QString&, const QString&)
{
    return s_folder;
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

TEST(ExampleProject, PlaysFromOpenProjectTakesInputAndShowsItsError)
{
    if (!desktopTestSetUp())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
    SettingsHome home;
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const QString root = MainWindow::workingRoot();
    ASSERT_EQ(root, home.path() + "/brivane");
    copyTree(QStringLiteral(BRIVANE_SOURCE_DIR "/examples/hello"), root + "/hello");

    std::unique_ptr<MainWindow> window(makeShownWindow());
    GLCanvas* canvas = window->canvas();
    s_folder = root + "/hello";
    MainWindow::setDirectoryChooser(chooseExample);
    window->ui().actionOpen->trigger();
    MainWindow::setDirectoryChooser(nullptr);
    ASSERT_TRUE(waitUntil([](void* c) { return static_cast<GLCanvas*>(c)->isRunning(); }, canvas, 5000))
        << canvas->errorDialog()->textEdit()->toPlainText().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("hello - Brivane Player"));
    processEvents(300);
    EXPECT_TRUE(canvas->isRunning());
    EXPECT_TRUE(canvas->errorDialog()->textEdit()->toPlainText().isEmpty());

    // The project's background colour fills the frame around its sprites.
    canvas->updateGL();
    const QImage frame = canvas->grabFrameBuffer();
    frame.save(QStringLiteral(BRIVANE_BINARY_DIR "/tests/desktop/example-hello.png"));
    int background = 0;
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8)
            if (frame.pixel(x, y) == qRgb(0x20, 0x30, 0x40))
                ++background;
    EXPECT_GT(background, 500);

    // Draw Infos puts the overlay over the running project, which stays drawn.
    window->ui().actionDraw_Infos->trigger();
    canvas->updateGL();
    const QImage withInfos = canvas->grabFrameBuffer();
    withInfos.save(QStringLiteral(BRIVANE_BINARY_DIR "/tests/desktop/example-hello-infos.png"));
    int ink = 0;
    for (int y = 2; y < 12; ++y)
        for (int x = 0; x < 90; ++x)
            if (withInfos.pixel(x, y) == qRgb(0, 0, 0))
                ++ink;
    EXPECT_GT(ink, 40);
    EXPECT_EQ(withInfos.pixel(300, 470), qRgb(0x20, 0x30, 0x40));

    // Clicks and keys reach the project; E raises on purpose.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QTest::keyClick(canvas, Qt::Key_Space);
    processEvents(100);
    EXPECT_TRUE(canvas->isRunning());
    QTest::keyClick(canvas, Qt::Key_E);
    ASSERT_TRUE(waitUntil([](void* c) { return !static_cast<GLCanvas*>(c)->isRunning(); }, canvas, 5000));
    const QString shown = canvas->errorDialog()->textEdit()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("main.lua:")) && shown.contains(QStringLiteral("E was pressed")))
        << shown.toStdString();
    canvas->errorDialog()->hide();

    window.reset();
    if (previousRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
}

}  // namespace
