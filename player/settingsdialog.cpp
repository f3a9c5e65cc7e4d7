/*
 * Builds a two-tab settings form and moves values between its widgets and the main window.
 * Construction runs in a fixed order: setupUi creates the widgets, fillChoices fills the two
 * lists, and loadFields copies the window's current values in. Edits then live in the widgets
 * alone until OK, when storeFields checks them, writes them to the window and saves, and
 * applyToWindow makes the window act on them. Input that fails a check falls back without any
 * message to the user.
 */
#include "settingsdialog.h"

#include "mainwindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The parent owns the new field, so nobody deletes it by hand. The object name is plain Latin-1
// text and lets the field be found by name through Qt's child lookup.
QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(50);
    return edit;
}

// The row layout is created without a parent; addLayout hands it to the page, which then owns it.
// The returned pointer is for appending the row's widgets after the label.
QHBoxLayout* row(QVBoxLayout* page, QWidget* parent, const char* label)
{
    auto* layout = new QHBoxLayout();
    layout->addWidget(new QLabel(QString::fromUtf8(label), parent));
    page->addLayout(layout);
    return layout;
}

// The horizontally expanding spacer soaks up the spare width and so keeps the row's widgets to the
// left. The layout takes ownership of the spacer.
void endRow(QHBoxLayout* layout)
{
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// The field as a decimal integer; `fallback` when it is not one.
int fieldInt(const QLineEdit* edit, int fallback)
{
    bool ok = false;
    // Surrounding blanks are accepted, so " 12 " gives 12. An empty field, "12.5" or a number too
    // large for int clears ok and yields the fallback.
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool validComponent(int value) { return value >= 0 && value <= 255; }

// A colour from three fields; the current one when any component is not a
// number in 0..255.
QColor fieldColor(const QLineEdit* r, const QLineEdit* g, const QLineEdit* b, const QColor& current)
{
    // The fallback of -1 lies outside 0..255, so unreadable text fails the same check as an
    // excessive number. One bad component rejects the whole colour: 300, 0, 0 returns current, not
    // a partly changed mix.
    const int red = fieldInt(r, -1), green = fieldInt(g, -1), blue = fieldInt(b, -1);
    if (!validComponent(red) || !validComponent(green) || !validComponent(blue))
        return current;
    return QColor(red, green, blue, 255);
}

}  // namespace

// Must run before anything else touches the struct, because its pointers are null until this
// assigns them.
void SettingsDialogClass::setupUi(QDialog* dialog)
{
    dialog->resize(381, 400);
    dialog->setWindowTitle(QStringLiteral("Settings Dialog"));
    verticalLayout = new QVBoxLayout(dialog);
    // Pins the dialog to the size its contents ask for, so the user cannot resize it.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    // The page has no parent here; addTab below gives it to the tab widget, which then owns it and
    // its children.
    widget = new QWidget();
    widget->setObjectName(QStringLiteral("widget"));
    auto* page1 = new QVBoxLayout(widget);
    // r is reused for one row after another. Reassigning it loses nothing, since the page already
    // holds the earlier layouts.
    QHBoxLayout* r = row(page1, widget, "Resolution:");
    lineEditWidth = lineEdit(widget, "lineEditWidth");
    r->addWidget(lineEditWidth);
    r->addWidget(new QLabel(QStringLiteral("x"), widget));
    lineEditHeight = lineEdit(widget, "lineEditHeight");
    r->addWidget(lineEditHeight);
    r->addWidget(new QLabel(QStringLiteral("px"), widget));
    endRow(r);
    r = row(page1, widget, "Orientation:");
    comboBoxOrientation = new QComboBox(widget);
    comboBoxOrientation->setObjectName(QStringLiteral("comboBoxOrientation"));
    r->addWidget(comboBoxOrientation);
    endRow(r);
    r = row(page1, widget, "FPS:");
    comboBoxFps = new QComboBox(widget);
    comboBoxFps->setObjectName(QStringLiteral("comboBoxFps"));
    r->addWidget(comboBoxFps);
    endRow(r);
    r = row(page1, widget, "Scale:");
    lineEditScale = lineEdit(widget, "lineEditScale");
    r->addWidget(lineEditScale);
    r->addWidget(new QLabel(QStringLiteral("%"), widget));
    endRow(r);
    // Takes up the spare height below the last row, which keeps the rows together at the top.
    page1->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(widget, QStringLiteral("Configurations"));

    widget_2 = new QWidget();
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* page2 = new QVBoxLayout(widget_2);
    r = row(page2, widget_2, "Window Background (RGB 0-255):");
    lineEditWindowRed = lineEdit(widget_2, "lineEditWindowRed");
    lineEditWindowGreen = lineEdit(widget_2, "lineEditWindowGreen");
    lineEditWindowBlue = lineEdit(widget_2, "lineEditWindowBlue");
    r->addWidget(lineEditWindowRed);
    r->addWidget(lineEditWindowGreen);
    r->addWidget(lineEditWindowBlue);
    r = row(page2, widget_2, "Canvas Background (RGB 0-255):");
    lineEditCanvasRed = lineEdit(widget_2, "lineEditCanvasRed");
    lineEditCanvasGreen = lineEdit(widget_2, "lineEditCanvasGreen");
    lineEditCanvasBlue = lineEdit(widget_2, "lineEditCanvasBlue");
    r->addWidget(lineEditCanvasRed);
    r->addWidget(lineEditCanvasGreen);
    r->addWidget(lineEditCanvasBlue);
    r = row(page2, widget_2, "Info Text Color (RGB 0-255):");
    lineEditInfoRed = lineEdit(widget_2, "lineEditInfoRed");
    lineEditInfoGreen = lineEdit(widget_2, "lineEditInfoGreen");
    lineEditInfoBlue = lineEdit(widget_2, "lineEditInfoBlue");
    r->addWidget(lineEditInfoRed);
    r->addWidget(lineEditInfoGreen);
    r->addWidget(lineEditInfoBlue);
    page2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(widget_2, QStringLiteral("Layout"));

    verticalLayout->addWidget(tabWidget);

    dialogButtonBox = new QDialogButtonBox(dialog);
    dialogButtonBox->setObjectName(QStringLiteral("dialogButtonBox"));
    dialogButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(dialogButtonBox);

    // Opens on the second tab, "Layout". The index counts from zero, so this has to follow both
    // addTab calls.
    tabWidget->setCurrentIndex(1);
}

// The window is borrowed, not owned. It must be non-null and ready to answer its getters, because
// loadFields calls them before construction ends.
SettingsDialog::SettingsDialog(MainWindow* window, QWidget* parent) : QDialog(parent), mainWindow(window)
{
    form.setupUi(this);
    // The two stacking hints contradict each other, so the bottom one is masked out before the top
    // one is set; the other flags are kept.
    setWindowFlags((windowFlags() & ~Qt::WindowStaysOnBottomHint) | Qt::WindowStaysOnTopHint);
    // The buttons lead to this class's own slots instead of straight to accept, so that values are
    // stored before the dialog closes.
    connect(form.dialogButtonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::ok);
    connect(form.dialogButtonBox, &QDialogButtonBox::rejected, this, &SettingsDialog::cancel);
    // The entries must exist before loadFields runs, because it selects them by index.
    fillChoices();
    loadFields();
}

// Each entry carries its value as item data, which storeFields reads back, so the visible text is
// free to change. The order is not: loadFields expects an orientation's index to equal its value,
// and 15, 30, 60 and Unlimited at 0 to 3.
void SettingsDialog::fillChoices()
{
    for (int i = 0; i < 4; ++i)
        form.comboBoxOrientation->addItem(QString::fromUtf8(ShellText::orientationNames[i]), i);
    form.comboBoxFps->addItem(QStringLiteral("15"), 15);
    form.comboBoxFps->addItem(QStringLiteral("30"), 30);
    form.comboBoxFps->addItem(QStringLiteral("60"), 60);
    form.comboBoxFps->addItem(QStringLiteral("Unlimited"), PlayerLimits::unlimitedFps);
}

void SettingsDialog::loadFields()
{
    form.lineEditWidth->setText(QString::number(mainWindow->getWidth()));
    form.lineEditHeight->setText(QString::number(mainWindow->getHeight()));
    const int orientation = mainWindow->getOrientation();
    // Index -1 leaves nothing selected. If the user picks nothing either, storeFields gets no item
    // data and stores orientation 0.
    form.comboBoxOrientation->setCurrentIndex(PlayerLimits::validOrientation(orientation) ? orientation : -1);
    const int fps = mainWindow->getFps();
    // A rate other than 15, 30 or 60 selects Unlimited: 45 gives index 3.
    form.comboBoxFps->setCurrentIndex(fps == 15 ? 0 : fps == 30 ? 1 : fps == 60 ? 2 : 3);
    // The cast drops the fraction, so a scale of 87.5 is shown as 87.
    form.lineEditScale->setText(QString::number(static_cast<int>(mainWindow->getScale())));
    const QColor background = mainWindow->getBackgroundColor();
    const QColor canvas = mainWindow->getCanvasColor();
    const QColor info = mainWindow->getInfoColor();
    form.lineEditWindowRed->setText(QString::number(background.red()));
    form.lineEditWindowGreen->setText(QString::number(background.green()));
    form.lineEditWindowBlue->setText(QString::number(background.blue()));
    form.lineEditCanvasRed->setText(QString::number(canvas.red()));
    form.lineEditCanvasGreen->setText(QString::number(canvas.green()));
    form.lineEditCanvasBlue->setText(QString::number(canvas.blue()));
    form.lineEditInfoRed->setText(QString::number(info.red()));
    form.lineEditInfoGreen->setText(QString::number(info.green()));
    form.lineEditInfoBlue->setText(QString::number(info.blue()));
}

void SettingsDialog::storeFields()
{
    // A value the menus could never give (not a number, zero, out of range)
    // keeps the window's current one rather than lay out an empty canvas.
    int width = fieldInt(form.lineEditWidth, 0);
    int height = fieldInt(form.lineEditHeight, 0);
    if (!PlayerLimits::validDimension(width))
        width = mainWindow->getWidth();
    // Width and height are judged separately: a rejected width keeps the current one while a good
    // height typed beside it is still taken.
    if (!PlayerLimits::validDimension(height))
        height = mainWindow->getHeight();
    const QVariant orientationData = form.comboBoxOrientation->currentData();
    const int orientation = orientationData.isValid() ? orientationData.toInt() : 0;
    const QVariant fpsData = form.comboBoxFps->currentData();
    const int fps = fpsData.isValid() ? fpsData.toInt() : mainWindow->getFps();
    int scale = fieldInt(form.lineEditScale, 0);
    if (!PlayerLimits::validZoom(scale))
        scale = static_cast<int>(mainWindow->getScale());

    mainWindow->setWidth(width);
    mainWindow->setHeight(height);
    mainWindow->setOrientation(orientation);
    mainWindow->setFps(fps);
    mainWindow->setScale(static_cast<float>(scale));
    mainWindow->setBackgroundColor(fieldColor(form.lineEditWindowRed, form.lineEditWindowGreen,
                                              form.lineEditWindowBlue, mainWindow->getBackgroundColor()));
    mainWindow->setCanvasColor(fieldColor(form.lineEditCanvasRed, form.lineEditCanvasGreen,
                                          form.lineEditCanvasBlue, mainWindow->getCanvasColor()));
    mainWindow->setInfoColor(fieldColor(form.lineEditInfoRed, form.lineEditInfoGreen, form.lineEditInfoBlue,
                                        mainWindow->getInfoColor()));
    // Saving follows the last setter, so it runs when the window holds the complete new set.
    mainWindow->saveSettings();
}

// These calls take no arguments and work from what the window already holds, so storeFields has to
// run first.
void SettingsDialog::applyToWindow()
{
    mainWindow->applyFps();
    mainWindow->applyOrientation();
    mainWindow->updateLayout();
    mainWindow->applyBackgroundColor();
    mainWindow->applyCanvasColor();
    mainWindow->applyInfoColor();
    mainWindow->updateMenuChecks();
}

void SettingsDialog::ok()
{
    storeFields();
    applyToWindow();
    accept();
}

// Nothing reaches the window before OK, so there is nothing to undo here.
void SettingsDialog::cancel()
{
    reject();
}
