// Native dialogs answered as a user would, with clicks and keys: the choice
// waits in the queue for gevent_Tick, and a hidden or deleted dialog never
// reports one.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "libs/platform/gevent.h"
#include "libs/platform/gui.h"
#include "servicestest.h"

namespace {

// Each test builds dialogs through the gui_ functions, then reaches the Qt widgets behind them to
// click and type. An answer hides its dialog at once and queues an event; gevent_Tick passes that
// to record(), which copies it into the shared g_choices for the checks. Dialogs are reused after
// an answer, so tests clear g_choices between rounds. The fixture deletes leftover dialogs before
// it shuts the event queue down.
struct Choice {
    int type;
    void* udata;
    int id;
    int buttonIndex;
    std::string buttonText;
    std::string text;
};

std::vector<Choice> g_choices;

void record(int type, void* event, void* udata)
{
    // The index starts at -1 because 0 is a real answer, the cancel button.
    Choice c{type, udata, 0, -1, {}, {}};
    if (type == GUI_ALERT_DIALOG_COMPLETE_EVENT) {
        auto* e = static_cast<gui_AlertDialogCompleteEvent*>(event);
        c.id = e->id;
        c.buttonIndex = e->buttonIndex;
        c.buttonText = e->buttonText;
    } else if (type == GUI_TEXT_INPUT_DIALOG_COMPLETE_EVENT) {
        auto* e = static_cast<gui_TextInputDialogCompleteEvent*>(event);
        c.id = e->id;
        c.buttonIndex = e->buttonIndex;
        c.buttonText = e->buttonText;
        c.text = e->text;
    }
    g_choices.push_back(c);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
        gevent_Init();
        g_choices.clear();
    }
    void TearDown() override
    {
        gui_cleanup();
        gevent_Cleanup();
    }
    // Gives null once the dialog is deleted, so button() may only be called with the id of a
    // living one.
    QDialog* widget(int id) { return static_cast<QDialog*>(gui_getWidget(id)); }
    // Finds a button by its Qt object name: "cancelButton", "button1" or "button2". The result is
    // null when the dialog was made without that button.
    QPushButton* button(int id, const char* name)
    {
        return widget(id)->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    int a = 0, b = 0;
};

TEST_F(DialogTest, AClickIsQueuedAndDeliveredOnlyInTheTick)
{
    const int id = gui_createAlertDialog("Title", "<b>Sure?</b>", "No", "Yes", "Maybe", record, &a);
    EXPECT_NE(id, 0);
    ASSERT_NE(widget(id), nullptr);
    EXPECT_FALSE(widget(id)->isVisible());
    EXPECT_EQ(gui_isVisible(id), 0);
    gui_show(id);
    EXPECT_TRUE(widget(id)->isVisible());
    EXPECT_FALSE(widget(id)->isModal());
    EXPECT_EQ(widget(id)->windowTitle(), "Title");
    // Markup from a project is shown as it is.
    QLabel* message = widget(id)->findChild<QLabel*>("message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "<b>Sure?</b>");

    // Buttons count from cancel as 0, so "button2" must report index 2 and its label "Maybe".
    QTest::mouseClick(button(id, "button2"), Qt::LeftButton);
    EXPECT_FALSE(widget(id)->isVisible());
    EXPECT_EQ(gui_isVisible(id), 0);
    pumpFor(20);
    EXPECT_TRUE(g_choices.empty());  // not before the tick
    gevent_Tick();
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].type, GUI_ALERT_DIALOG_COMPLETE_EVENT);
    EXPECT_EQ(g_choices[0].udata, &a);
    EXPECT_EQ(g_choices[0].id, id);
    EXPECT_EQ(g_choices[0].buttonIndex, 2);
    EXPECT_EQ(g_choices[0].buttonText, "Maybe");

    // Shown again, every way out gives its own answer.
    struct Case {
        const char* how;
        int index;
        const char* text;
    };
    // Escape and closing the window have no button of their own and answer as cancel does, with
    // index 0 and "No".
    const Case cases[] = {{"cancelButton", 0, "No"}, {"button1", 1, "Yes"},
                          {"escape", 0, "No"}, {"close", 0, "No"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_choices.clear();
        // An answer only hides the dialog, so the same id can be shown again for each case.
        gui_show(id);
        // Any name other than "escape" and "close" is the object name of the button to click.
        if (std::string(c.how) == "escape")
            QTest::keyClick(widget(id), Qt::Key_Escape);
        else if (std::string(c.how) == "close")
            widget(id)->close();
        else
            QTest::mouseClick(button(id, c.how), Qt::LeftButton);
        gevent_Tick();
        ASSERT_EQ(g_choices.size(), 1u);
        EXPECT_EQ(g_choices[0].buttonIndex, c.index);
        EXPECT_EQ(g_choices[0].buttonText, c.text);
    }
}

TEST_F(DialogTest, OptionalButtonsAreLeftOut)
{
    const int id = gui_createAlertDialog("t", "m", "Close", nullptr, nullptr, record, &a);
    EXPECT_NE(button(id, "cancelButton"), nullptr);
    EXPECT_EQ(button(id, "button1"), nullptr);
    EXPECT_EQ(button(id, "button2"), nullptr);
    gui_show(id);
    // Refused because this dialog has no button 1. The next call is refused too, as 3 lies past
    // the last possible index, 2. Neither closes the dialog, so choosing 0 afterwards still works
    // and returns 1.
    EXPECT_EQ(gui_choose(id, 1), 0);
    EXPECT_EQ(gui_choose(id, 3), 0);
    EXPECT_EQ(gui_choose(id, 0), 1);
    EXPECT_EQ(gui_choose(id, 0), 0);  // no longer shown
    gevent_Tick();
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].buttonText, "Close");
    // Without button 1, Return answers as cancel.
    g_choices.clear();
    gui_show(id);
    QTest::keyClick(widget(id), Qt::Key_Return);
    gevent_Tick();
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].buttonIndex, 0);
}

TEST_F(DialogTest, TextInputReportsTheTypedText)
{
    const int id = gui_createTextInputDialog("t", "Name?", "first", "Cancel", "OK", nullptr,
                                             record, &b);
    QLineEdit* edit = widget(id)->findChild<QLineEdit*>("textEdit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "first");
    EXPECT_STREQ(gui_getText(id), "first");
    // The text goes in as UTF-8 bytes and must come out of the Qt field as the same three letters.
    gui_setText(id, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(edit->text(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));

    gui_setSecureInput(id, 1);
    EXPECT_EQ(gui_isSecureInput(id), 1);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    gui_setSecureInput(id, 0);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    for (int type = 0; type <= 4; ++type) {
        gui_setInputType(id, type);
        EXPECT_EQ(gui_getInputType(id), type);
    }
    gui_setInputType(id, GUI_TEXT_INPUT_TYPE_EMAIL);
    EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhEmailCharactersOnly);

    gui_show(id);
    // Removes the text set earlier, which would otherwise stay next to the typed word.
    edit->clear();
    QTest::keyClicks(edit, "typed");
    // Reads the field as it stands now, before any button has been pressed.
    EXPECT_STREQ(gui_getText(id), "typed");
    QTest::keyClick(edit, Qt::Key_Return);  // the default button, "OK"
    gevent_Tick();
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].type, GUI_TEXT_INPUT_DIALOG_COMPLETE_EVENT);
    EXPECT_EQ(g_choices[0].udata, &b);
    EXPECT_EQ(g_choices[0].text, "typed");
    EXPECT_EQ(g_choices[0].buttonIndex, 1);
    EXPECT_EQ(g_choices[0].buttonText, "OK");
}

// Four clicks queue four choices. Hiding, deleting and showing again each drop the choice of their
// own dialog, so 4 - 3 = 1 is left, and it must be the one from the untouched dialog.
TEST_F(DialogTest, HidingShowingOrDeletingDropsAQueuedChoice)
{
    const int hidden = gui_createAlertDialog("t", "m", "No", "Yes", nullptr, record, &a);
    const int deleted = gui_createAlertDialog("t", "m", "No", "Yes", nullptr, record, &b);
    const int reshown = gui_createAlertDialog("t", "m", "No", "Yes", nullptr, record, &b);
    const int kept = gui_createTextInputDialog("t", "m", "x", "No", nullptr, nullptr, record, &a);
    for (int id : {hidden, deleted, reshown, kept}) {
        gui_show(id);
        QTest::mouseClick(button(id, "cancelButton"), Qt::LeftButton);
    }
    EXPECT_EQ(gevent_PendingCount(), 4u);
    gui_hide(hidden);
    gui_delete(deleted);
    gui_show(reshown);
    EXPECT_EQ(gevent_PendingCount(), 1u);
    gevent_Tick();
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].id, kept);
    EXPECT_EQ(g_choices[0].text, "x");
    // The reshown dialog lost its old choice but stays open for a new one.
    EXPECT_TRUE(widget(reshown)->isVisible());
    EXPECT_EQ(gui_getWidget(deleted), nullptr);
    // A deleted id is ignored everywhere.
    gui_show(deleted);
    gui_hide(deleted);
    gui_delete(deleted);
    gui_setText(deleted, "x");
    // A deleted id gives an empty string and not null, so callers can use the result as text.
    EXPECT_STREQ(gui_getText(deleted), "");
    EXPECT_EQ(gui_getInputType(deleted), 0);
    EXPECT_EQ(gui_choose(deleted, 0), 0);
}

TEST_F(DialogTest, ACallbackMayDeleteItsOwnDialog)
{
    // Static because the callback is a plain function pointer: a lambda that captured a local
    // could not be converted to one. The id is assigned before the tick in which the lambda reads
    // it.
    static int s_id;
    s_id = gui_createAlertDialog("t", "m", "No", nullptr, nullptr,
                                 [](int type, void* event, void* udata) {
                                     record(type, event, udata);
                                     // Deletes after recording, so the choice has been copied
                                     // before its dialog goes.
                                     gui_delete(s_id);
                                 },
                                 &a);
    gui_show(s_id);
    QTest::mouseClick(button(s_id, "cancelButton"), Qt::LeftButton);
    // The tick has to get through losing the dialog whose event it is delivering.
    gevent_Tick();
    EXPECT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(gui_getWidget(s_id), nullptr);
}

}  // namespace
