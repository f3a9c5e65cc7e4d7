#pragma once
// Configurations > Settings: the resolution, zoom and three colours typed in,
// orientation and frame rate picked from lists; OK stores them in the main
// window, saves both settings stores and applies everything at once.
#include <QDialog>

class MainWindow;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;
class QWidget;

struct SettingsDialogClass {
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* widget = nullptr;
    QWidget* widget_2 = nullptr;
    QLineEdit* lineEditWidth = nullptr;
    QLineEdit* lineEditHeight = nullptr;
    QComboBox* comboBoxOrientation = nullptr;
    QComboBox* comboBoxFps = nullptr;
    QLineEdit* lineEditScale = nullptr;
    QLineEdit* lineEditWindowRed = nullptr;
    QLineEdit* lineEditWindowGreen = nullptr;
    QLineEdit* lineEditWindowBlue = nullptr;
    QLineEdit* lineEditCanvasRed = nullptr;
    QLineEdit* lineEditCanvasGreen = nullptr;
    QLineEdit* lineEditCanvasBlue = nullptr;
    QLineEdit* lineEditInfoRed = nullptr;
    QLineEdit* lineEditInfoGreen = nullptr;
    QLineEdit* lineEditInfoBlue = nullptr;
    QDialogButtonBox* dialogButtonBox = nullptr;

    void setupUi(QDialog* dialog);
};

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    SettingsDialog(MainWindow* mainWindow, QWidget* parent = nullptr);

    const SettingsDialogClass& ui() const { return form; }

public slots:
    void ok();
    void cancel();

private:
    void fillChoices();
    void loadFields();
    void storeFields();
    void applyToWindow();

    SettingsDialogClass form;
    MainWindow* mainWindow;
};
