// Native dialogs: an alert (a message and up to three buttons) and a text
// input (the same with a line of text). They are shown without a nested event
// loop, so the frame loop keeps running; the user's choice is queued and
// reaches the callback only inside gevent_Tick.
//
// Rules:
// - Ids are never 0; an unknown id is ignored (getters give "", 0).
// - A choice hides the dialog and queues one event for it. gui_show, gui_hide
//   and gui_delete purge the dialog's queued choice, so a choice belongs to
//   the showing that made it, and a deleted dialog is never called back.
// - Button index 0 is the cancel button (closing the window or Escape count
//   as it), 1 and 2 the optional buttons. Return presses button 1, or the
//   cancel button when there is no button 1.
// - Texts are shown as plain text, never as markup.
// - Without a widget application (tests on a bare Qt core or GUI
//   application) dialogs keep their state but show nothing.
#pragma once

#include "gevent.h"

#define GUI_ALERT_DIALOG_COMPLETE_EVENT 40       // gui_AlertDialogCompleteEvent
#define GUI_TEXT_INPUT_DIALOG_COMPLETE_EVENT 41  // gui_TextInputDialogCompleteEvent

struct gui_AlertDialogCompleteEvent {
  int id;
  int buttonIndex;
  const char* buttonText;
};

struct gui_TextInputDialogCompleteEvent {
  int id;
  const char* text;
  int buttonIndex;
  const char* buttonText;
};

#define GUI_TEXT_INPUT_TYPE_TEXT 0
#define GUI_TEXT_INPUT_TYPE_NUMBER 1
#define GUI_TEXT_INPUT_TYPE_PHONE 2
#define GUI_TEXT_INPUT_TYPE_EMAIL 3
#define GUI_TEXT_INPUT_TYPE_URL 4

void gui_init();
void gui_cleanup();  // deletes every dialog

// button1 and button2 may be null (no such button); the other texts may not.
int gui_createAlertDialog(const char* title, const char* message, const char* cancelButton,
                          const char* button1, const char* button2,
                          PlatformEventCallback callback, void* udata);
int gui_createTextInputDialog(const char* title, const char* message, const char* text,
                              const char* cancelButton, const char* button1,
                              const char* button2, PlatformEventCallback callback,
                              void* udata);

void gui_show(int id);
void gui_hide(int id);
void gui_delete(int id);
int gui_isVisible(int id);

void gui_setText(int id, const char* text);
// Valid until the next call for this dialog or its deletion.
const char* gui_getText(int id);
// Codes outside 0..4 are kept as given; the field then takes any text.
void gui_setInputType(int id, int type);
int gui_getInputType(int id);
void gui_setSecureInput(int id, int secure);
int gui_isSecureInput(int id);

// The dialog's window (a QDialog*), or null: for tests that answer it.
void* gui_getWidget(int id);
// Answers a shown dialog as the user would by pressing that button; returns
// 0 when the dialog is unknown, not shown or has no such button.
int gui_choose(int id, int buttonIndex);
