/*
 * Builds the error window and adds texts to it. The constructor runs setupUi first, because the
 * font, tab width and button connections need the widgets it creates. appendText then recolours
 * what is already there and adds the new text at the end of the same document, so the history
 * lives in the text widget alone and the Clear button empties it.
 */
#include "errordialog.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

void ErrorDialogClass::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ErrorDialogClass"));
    dialog->resize(485, 376);
    dialog->setWindowTitle(QStringLiteral("Error Dialog"));

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    textEdit = new QTextEdit(dialog);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setReadOnly(true);
    // Pasted or dropped content would come in as plain text; appendText inserts plain text itself.
    textEdit->setAcceptRichText(false);
    verticalLayout->addWidget(textEdit);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer takes all the spare width, which pushes both buttons to the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    clear = new QPushButton(dialog);
    clear->setObjectName(QStringLiteral("clear"));
    clear->setText(QStringLiteral("Clear"));
    horizontalLayout->addWidget(clear);

    close = new QPushButton(dialog);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("Close"));
    horizontalLayout->addWidget(close);

    verticalLayout->addLayout(horizontalLayout);
}

ErrorDialog::ErrorDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    ui.setupUi(this);

    // Debian rarely has the named face; the hint keeps the fallback monospace,
    // which the traceback's columns need.
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    ui.textEdit->setFont(font);
    // A tab stop is as wide as four characters of the chosen font.
    ui.textEdit->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QStringLiteral("1234")));

    connect(ui.clear, &QPushButton::clicked, ui.textEdit, &QTextEdit::clear);
    // Hiding keeps the collected text for the next time the dialog is shown.
    connect(ui.close, &QPushButton::clicked, this, &QWidget::hide);
}

void ErrorDialog::appendText(const QString& text)
{
    QTextCursor cursor(ui.textEdit->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat grey;
    grey.setForeground(Qt::gray);
    // Merging changes only the foreground and must come before the insertion, or the new text
    // would turn grey too.
    cursor.mergeCharFormat(grey);

    // insertText, unlike QTextEdit::append, never reads the text as markup.
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat black;
    black.setForeground(Qt::black);
    // The first text goes into the block an empty document already has, so no blank line stands
    // above it.
    if (!ui.textEdit->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), black);
    cursor.setCharFormat(black);
    cursor.insertText(text, black);
    ui.textEdit->setTextCursor(cursor);
    ui.textEdit->ensureCursorVisible();
}
