// The settings dialog: filled from the window, OK stores, saves and applies,
// Cancel changes nothing, and values the menus could never give are refused.
#include "desktoptest.h"

#include "glcanvas.h"
#include "mainwindow.h"
#include "settingsdialog.h"

#include "luabinding/luaapplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>

#include <memory>

namespace {

// Gives each test its own settings home and a shown window, so nothing one test saves reaches the
// next. The dialogs are locals of the test bodies and hold a plain pointer to the window, so they
// are gone before TearDown deletes it.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves both pointers null and the test body unrun. TearDown still runs, and
        // resetting a null pointer does nothing.
        if (!desktopTestSetUp())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";
        home.reset(new SettingsHome());
        window.reset(makeShownWindow());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes first, while the settings home it was made under
        // still exists.
        window.reset();
        home.reset();
    }
    QVariant stored(const char* key) const
    {
        // A missing key gives an invalid QVariant, whose toInt() is 0. The tests therefore compare
        // stored values with numbers other than 0, which a key that was never written cannot
        // match.
        return QSettings(home->playerFile(), QSettings::IniFormat).value(QString::fromLatin1(key));
    }

    std::unique_ptr<SettingsHome> home;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SettingsDialogTest, OpensOnTheLayoutTabFilledFromTheWindow)
{
    SettingsDialog dialog(window.get());
    const SettingsDialogClass& ui = dialog.ui();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings Dialog"));
    EXPECT_EQ(ui.tabWidget->currentIndex(), 1);
    EXPECT_EQ(ui.tabWidget->tabText(0), QStringLiteral("Configurations"));
    EXPECT_EQ(ui.tabWidget->tabText(1), QStringLiteral("Layout"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(ui.lineEditWidth->text(), QStringLiteral("320"));
    EXPECT_EQ(ui.lineEditHeight->text(), QStringLiteral("480"));
    EXPECT_EQ(ui.lineEditScale->text(), QStringLiteral("100"));
    EXPECT_EQ(ui.lineEditWindowRed->text(), QStringLiteral("240"));
    EXPECT_EQ(ui.lineEditCanvasBlue->text(), QStringLiteral("255"));
    EXPECT_EQ(ui.lineEditInfoGreen->text(), QStringLiteral("0"));
    EXPECT_EQ(ui.lineEditWidth->maximumWidth(), 50);
    ASSERT_EQ(ui.comboBoxOrientation->count(), 4);
    EXPECT_EQ(ui.comboBoxOrientation->itemText(2), QStringLiteral("Portrait Upside Down"));
    // The item data, not the shown text, carries the number for the orientation.
    EXPECT_EQ(ui.comboBoxOrientation->itemData(3).toInt(), 3);
    ASSERT_EQ(ui.comboBoxFps->count(), 4);
    EXPECT_EQ(ui.comboBoxFps->itemText(3), QStringLiteral("Unlimited"));
    // "Unlimited" is an ordinary large rate, 10000, and not 0 or a negative marker.
    EXPECT_EQ(ui.comboBoxFps->itemData(3).toInt(), 10000);
    // Entry 2 stands for the 60 frames a second that a new window starts with.
    EXPECT_EQ(ui.comboBoxFps->currentIndex(), 2);
}

TEST_F(SettingsDialogTest, OkStoresSavesAndAppliesAtOnce)
{
    SettingsDialog dialog(window.get());
    const SettingsDialogClass& ui = dialog.ui();
    ui.lineEditWidth->setText(QStringLiteral("480"));
    ui.lineEditHeight->setText(QStringLiteral("800"));
    ui.lineEditScale->setText(QStringLiteral("150"));
    ui.comboBoxOrientation->setCurrentIndex(1);
    ui.comboBoxFps->setCurrentIndex(1);
    ui.lineEditCanvasRed->setText(QStringLiteral("12"));
    ui.lineEditCanvasGreen->setText(QStringLiteral("34"));
    ui.lineEditCanvasBlue->setText(QStringLiteral("56"));
    // Called directly instead of through exec(), so no modal loop waits for a click; result()
    // still tells how the dialog ended.
    dialog.ok();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FLOAT_EQ(window->getScale(), 150.0f);
    EXPECT_EQ(stored("scale").toInt(), 150);
    EXPECT_EQ(stored("width").toInt(), 480);
    EXPECT_EQ(stored("orientation").toInt(), 1);
    EXPECT_EQ(stored("fps").toInt(), 30);
    EXPECT_EQ(window->canvas()->fps(), 30);
    // Landscape swaps the sides before the zoom shows: 800 x 1.5 = 1200 wide and 480 x 1.5 = 720
    // high.
    EXPECT_EQ(window->canvas()->size(), QSize(1200, 720));  // landscape, 150 %
    // Still the portrait width: neither the rotation nor the 150 % zoom changes it.
    EXPECT_EQ(window->canvas()->luaApplication()->getHardwareWidth(), 480);
    EXPECT_EQ(window->getCanvasColor(), QColor(12, 34, 56));
    // Read through the application's default QSettings, not through stored(), which opens the
    // player file.
    EXPECT_EQ(QSettings().value(QStringLiteral("canvasGreen")).toInt(), 34);
    // The menus must follow the dialog, or their check marks would contradict the window's state.
    EXPECT_TRUE(window->ui().actionLandscape_Left->isChecked());
    EXPECT_TRUE(window->ui().action30_fps->isChecked());
    EXPECT_TRUE(window->ui().resolutions[11]->isChecked());  // 480x800
}

TEST_F(SettingsDialogTest, ValuesOutsideTheListsAndBadFields)
{
    // A rate no list entry has selects "Unlimited"; an orientation outside
    // 0..3 leaves the list without a current entry and stores portrait.
    window->setFps(45);
    window->setOrientation(7);
    {
        // The inner block ends this dialog before the second one is made, which then fills its
        // fields from the corrected window.
        SettingsDialog dialog(window.get());
        EXPECT_EQ(dialog.ui().comboBoxFps->currentText(), QStringLiteral("Unlimited"));
        EXPECT_EQ(dialog.ui().comboBoxOrientation->currentIndex(), -1);
        // OK without any edit still writes back what the lists show, so the window's 45 becomes
        // 10000 and its 7 becomes 0.
        dialog.ok();
    }
    EXPECT_EQ(window->getFps(), 10000);
    EXPECT_EQ(window->getOrientation(), 0);

    // Fields that are not numbers, zero or out of range keep what the window
    // had; a colour with a component outside 0..255 is kept as it was.
    SettingsDialog dialog(window.get());
    const SettingsDialogClass& ui = dialog.ui();
    ui.lineEditWidth->setText(QStringLiteral("wide"));
    ui.lineEditHeight->setText(QStringLiteral("0"));
    ui.lineEditScale->setText(QStringLiteral("-20"));
    // One bad component rejects the whole colour: the info colour stays 0, 0, 0 and is not clamped
    // to 255, 0, 0.
    ui.lineEditInfoRed->setText(QStringLiteral("300"));
    ui.lineEditWindowBlue->setText(QStringLiteral("x"));
    dialog.ok();
    EXPECT_EQ(window->getWidth(), 320);
    EXPECT_EQ(window->getHeight(), 480);
    EXPECT_FLOAT_EQ(window->getScale(), 100.0f);
    EXPECT_EQ(window->getInfoColor(), QColor(0, 0, 0));
    EXPECT_EQ(window->getBackgroundColor(), QColor(240, 240, 240));
    // Portrait again, because the first OK replaced orientation 7 with 0; a landscape canvas would
    // be 480 x 320.
    EXPECT_EQ(window->canvas()->size(), QSize(320, 480));
}

TEST_F(SettingsDialogTest, CancelChangesNothing)
{
    SettingsDialog dialog(window.get());
    dialog.ui().lineEditWidth->setText(QStringLiteral("1080"));
    dialog.ui().lineEditScale->setText(QStringLiteral("50"));
    // Entry 0 differs from the current entry 2, so a rate applied by mistake would show in
    // getFps() below.
    dialog.ui().comboBoxFps->setCurrentIndex(0);
    dialog.cancel();
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_EQ(window->getWidth(), 320);
    EXPECT_FLOAT_EQ(window->getScale(), 100.0f);
    EXPECT_EQ(window->getFps(), 60);
    // The file must not exist at all, so this also fails if merely opening the window or the
    // dialog saves something.
    EXPECT_FALSE(QFile::exists(home->playerFile()));
}

}  // namespace
