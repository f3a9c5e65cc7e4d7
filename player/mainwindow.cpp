#include "mainwindow.h"

MainWindow* g_mainWindow = nullptr;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    g_mainWindow = this;
    setWindowTitle(QString::fromUtf8(ShellText::windowTitle));
    resize(320, 480);
}

MainWindow::~MainWindow()
{
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

MainWindow* MainWindow::instance()
{
    return g_mainWindow;
}
