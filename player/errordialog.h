#pragma once
// Collects the Lua errors of the running project: older texts stay in grey
// above the newest one, which is black. Showing the dialog is the caller's job.
#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QTextEdit;
class QVBoxLayout;

// The dialog's widgets, built in code.
struct ErrorDialogClass {
    QVBoxLayout* verticalLayout = nullptr;
    QTextEdit* textEdit = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* close = nullptr;

    void setupUi(QDialog* dialog);
};

class ErrorDialog : public QDialog {
    Q_OBJECT

public:
    explicit ErrorDialog(QWidget* parent = nullptr);

    // Adds one error text as a new paragraph, taken as plain text (a text that
    // looks like markup is shown as it is).
    void appendText(const QString& text);

    QTextEdit* textEdit() const { return ui.textEdit; }
    QPushButton* clearButton() const { return ui.clear; }
    QPushButton* closeButton() const { return ui.close; }

private:
    ErrorDialogClass ui;
};
