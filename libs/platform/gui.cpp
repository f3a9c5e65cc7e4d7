/*
 * Runs alert and text input dialogs, each a record under an integer id, with a Qt window only when
 * a QApplication exists. A button click, a rejected window and gui_choose all lead to choose,
 * which hides the dialog and queues one completion event; deliver later passes it to the dialog's
 * callback. Showing, hiding or deleting a dialog first purges its queued event, so a withdrawn
 * answer does not arrive. Without a window the record alone keeps text and visibility, and
 * gui_choose can still answer.
 */
#include "gui.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

struct Dialog {
  int id = 0;
  bool textInput = false;
  PlatformEventCallback callback = nullptr;
  void* udata = nullptr;
  std::string buttons[3];  // cancel, button 1, button 2
  // Cancel is always there, even when its label is null and so becomes empty.
  bool hasButton[3] = {true, false, false};
  std::string text;        // the text field's, while there is no widget
  std::string textOut;     // what gui_getText last gave
  int inputType = GUI_TEXT_INPUT_TYPE_TEXT;
  bool secure = false;
  bool visible = false;
  QDialog* widget = nullptr;
  // A child of widget, which deletes it; it must not be deleted on its own.
  QLineEdit* edit = nullptr;
};

struct State {
  std::map<int, Dialog*> dialogs;
  int nextId = 1;
};

State& state() {
  static State s;
  return s;
}

Dialog* find(int id) {
  auto it = state().dialogs.find(id);
  return it == state().dialogs.end() ? nullptr : it->second;
}

// Queued choices carry the dialog as user data, so its purge is exact. The
// dialog may be deleted by the callback: nothing here reads it afterwards.
void deliver(int type, void* event, void* udata) {
  Dialog* d = static_cast<Dialog*>(udata);
  PlatformEventCallback callback = d->callback;
  void* target = d->udata;
  if (callback) callback(type, event, target);
}

void purge(Dialog* d) { gevent_RemoveCallback(deliver, d); }

// Once there is a field the user can type in it, and text no longer follows, so the field has to
// be asked first.
std::string currentText(const Dialog* d) {
  if (d->edit) return d->edit->text().toUtf8().toStdString();
  return d->text;
}

// The label lies in the same block as the record, so in a copy the pointer still aims at the
// source. Adding the distance between the blocks corrects it: with the source at 1000, the label
// at 1016 and the copy at 5000, delta is 4000 and the label is found at 5016.
void fixupAlert(void* copy, const void* source, size_t) {
  auto* c = static_cast<gui_AlertDialogCompleteEvent*>(copy);
  const std::ptrdiff_t delta = static_cast<const char*>(copy) - static_cast<const char*>(source);
  c->buttonText += delta;
}

void fixupTextInput(void* copy, const void* source, size_t) {
  auto* c = static_cast<gui_TextInputDialogCompleteEvent*>(copy);
  const std::ptrdiff_t delta = static_cast<const char*>(copy) - static_cast<const char*>(source);
  c->buttonText += delta;
  c->text += delta;
}

// The record with its strings after it, in one block.
template <class Record>
std::unique_ptr<std::max_align_t[]> block(size_t extra, Record** record, char** strings,
                                          size_t* total) {
  *total = sizeof(Record) + extra;
  // Rounds up to whole max_align_t units, so that the block is aligned for the record. With units
  // of 16 bytes a total of 45 takes 3 units, while total itself stays 45. The record's fields are
  // not set here; the caller fills in each one.
  const size_t words = (*total + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  std::unique_ptr<std::max_align_t[]> b(new std::max_align_t[words]);
  *record = reinterpret_cast<Record*>(b.get());
  *strings = reinterpret_cast<char*>(b.get()) + sizeof(Record);
  return b;
}

// Copies the terminator as well and returns the place right after it, where the next string can
// go.
char* put(char* p, const std::string& s) {
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p + s.size() + 1;
}

// Returns 1 when the answer was taken, and 0 when the dialog isn't showing or has no such button.
int choose(Dialog* d, int index) {
  if (!d->visible || index < 0 || index > 2 || !d->hasButton[index]) return 0;
  const std::string text = currentText(d);
  // Makes the check above refuse a second answer until gui_show is called again.
  d->visible = false;
  if (d->widget) d->widget->hide();
  purge(d);
  const std::string& label = d->buttons[index];
  size_t total = 0;
  char* p = nullptr;
  if (d->textInput) {
    gui_TextInputDialogCompleteEvent* r = nullptr;
    // The 2 extra bytes are the terminators: text "Bob" and label "OK" need 3 + 2 + 2 = 7 bytes
    // after the record.
    auto b = block(text.size() + label.size() + 2, &r, &p, &total);
    r->id = d->id;
    r->buttonIndex = index;
    r->text = p;
    p = put(p, text);
    r->buttonText = p;
    put(p, label);
    // The block is freed at the end of this branch, so the event lives on as the queue's copy, in
    // which fixupTextInput corrects both string pointers.
    gevent_EnqueueEventWithFixup(deliver, GUI_TEXT_INPUT_DIALOG_COMPLETE_EVENT, r, total, d,
                                 fixupTextInput);
  } else {
    gui_AlertDialogCompleteEvent* r = nullptr;
    auto b = block(label.size() + 1, &r, &p, &total);
    r->id = d->id;
    r->buttonIndex = index;
    r->buttonText = p;
    put(p, label);
    gevent_EnqueueEventWithFixup(deliver, GUI_ALERT_DIALOG_COMPLETE_EVENT, r, total, d,
                                 fixupAlert);
  }
  return 1;
}

// Works out the hints from inputType and secure together, so either setter can call it without
// losing what the other one set. An unknown type gives no type hint.
void applyInputType(Dialog* d) {
  if (!d->edit) return;
  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (d->inputType) {
    case GUI_TEXT_INPUT_TYPE_NUMBER: hints = Qt::ImhFormattedNumbersOnly; break;
    case GUI_TEXT_INPUT_TYPE_PHONE: hints = Qt::ImhDialableCharactersOnly; break;
    case GUI_TEXT_INPUT_TYPE_EMAIL: hints = Qt::ImhEmailCharactersOnly; break;
    case GUI_TEXT_INPUT_TYPE_URL: hints = Qt::ImhUrlCharactersOnly; break;
    default: break;
  }
  if (d->secure) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  d->edit->setInputMethodHints(hints);
  d->edit->setEchoMode(d->secure ? QLineEdit::Password : QLineEdit::Normal);
}

void buildWidget(Dialog* d, const char* title, const char* message) {
  // Widgets need a QApplication; with a plain QCoreApplication, or none, the cast gives null and
  // the dialog stays a record without a window.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto* w = new QDialog(nullptr);
  w->setObjectName(QStringLiteral("guiDialog"));
  w->setModal(false);
  w->setWindowTitle(QString::fromUtf8(title));
  auto* layout = new QVBoxLayout(w);
  auto* label = new QLabel(w);
  label->setObjectName(QStringLiteral("message"));
  // Markup in a message is shown as written instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(QString::fromUtf8(message));
  layout->addWidget(label);
  if (d->textInput) {
    d->edit = new QLineEdit(w);
    d->edit->setObjectName(QStringLiteral("textEdit"));
    d->edit->setText(QString::fromUtf8(d->text.c_str()));
    layout->addWidget(d->edit);
  }
  auto* row = new QHBoxLayout();
  static const char* const names[] = {"cancelButton", "button1", "button2"};
  for (int i = 0; i < 3; ++i) {
    if (!d->hasButton[i]) continue;
    auto* button = new QPushButton(QString::fromUtf8(d->buttons[i].c_str()), w);
    button->setObjectName(QString::fromLatin1(names[i]));
    // Buttons in a QDialog are auto-default unless told otherwise, and the focused one would then
    // take Return away from the default set below.
    button->setAutoDefault(false);
    // Return presses the first optional button, or cancel when there is none.
    button->setDefault(i == 1 || (i == 0 && !d->hasButton[1]));
    // The handlers capture the id, not the pointer, and look it up on each click, so a dialog no
    // longer in the map is simply not found.
    const int id = d->id;
    QObject::connect(button, &QPushButton::clicked, w, [id, i] {
      if (Dialog* found = find(id)) choose(found, i);
    });
    row->addWidget(button);
  }
  layout->addLayout(row);
  // Escape and the window's close button answer as the cancel button does.
  const int id = d->id;
  QObject::connect(w, &QDialog::rejected, w, [id] {
    if (Dialog* found = find(id)) choose(found, 0);
  });
  d->widget = w;
  applyInputType(d);
}

int create(bool textInput, const char* title, const char* message, const char* text,
           const char* cancelButton, const char* button1, const char* button2,
           PlatformEventCallback callback, void* udata) {
  State& s = state();
  auto* d = new Dialog;
  // Ids start at 1 and return to 1 after INT_MAX, passing over those still in use, so 0 and
  // negative ids are never given out.
  do {
    d->id = s.nextId;
    s.nextId = s.nextId == INT_MAX ? 1 : s.nextId + 1;
  } while (s.dialogs.count(d->id));
  d->textInput = textInput;
  d->callback = callback;
  d->udata = udata;
  d->buttons[0] = cancelButton ? cancelButton : "";
  // A null label leaves the button out, while an empty string makes a button with no text.
  d->hasButton[1] = button1 != nullptr;
  d->buttons[1] = button1 ? button1 : "";
  d->hasButton[2] = button2 != nullptr;
  d->buttons[2] = button2 ? button2 : "";
  d->text = text ? text : "";
  s.dialogs[d->id] = d;
  // Comes last because it reads the id, buttons and text set above.
  buildWidget(d, title ? title : "", message ? message : "");
  return d->id;
}

// Both callers take the dialog out of the map first, so find can't return it during teardown. The
// purge has to precede the deletes, as queued events carry this pointer.
void destroy(Dialog* d) {
  purge(d);
  delete d->widget;
  delete d;
}

}  // namespace

void gui_init() {}

void gui_cleanup() {
  std::map<int, Dialog*> all;
  // Only the map is emptied; nextId goes on counting, so ids from before the cleanup don't come
  // back at once.
  all.swap(state().dialogs);
  for (auto& entry : all) destroy(entry.second);
}

int gui_createAlertDialog(const char* title, const char* message, const char* cancelButton,
                          const char* button1, const char* button2,
                          PlatformEventCallback callback, void* udata) {
  return create(false, title, message, nullptr, cancelButton, button1, button2, callback, udata);
}

int gui_createTextInputDialog(const char* title, const char* message, const char* text,
                              const char* cancelButton, const char* button1,
                              const char* button2, PlatformEventCallback callback,
                              void* udata) {
  return create(true, title, message, text, cancelButton, button1, button2, callback, udata);
}

void gui_show(int id) {
  Dialog* d = find(id);
  if (!d) return;
  // Showing a dialog again before its last answer was delivered withdraws that answer.
  purge(d);
  // Set even without a window, since choose accepts answers only while this is true.
  d->visible = true;
  if (d->widget) {
    d->widget->show();  // no nested event loop: the frames go on
    d->widget->raise();
    d->widget->activateWindow();
  }
}

void gui_hide(int id) {
  Dialog* d = find(id);
  if (!d) return;
  purge(d);
  d->visible = false;
  if (d->widget) d->widget->hide();
}

void gui_delete(int id) {
  auto it = state().dialogs.find(id);
  if (it == state().dialogs.end()) return;
  Dialog* d = it->second;
  state().dialogs.erase(it);
  destroy(d);
}

int gui_isVisible(int id) {
  Dialog* d = find(id);
  return d && d->visible ? 1 : 0;
}

void gui_setText(int id, const char* text) {
  Dialog* d = find(id);
  if (!d) return;
  d->text = text ? text : "";
  if (d->edit) d->edit->setText(QString::fromUtf8(d->text.c_str()));
}

const char* gui_getText(int id) {
  Dialog* d = find(id);
  if (!d) return "";
  // The copy in the record keeps the returned pointer valid until the next gui_getText for this id
  // or until the dialog is deleted.
  d->textOut = currentText(d);
  return d->textOut.c_str();
}

void gui_setInputType(int id, int type) {
  Dialog* d = find(id);
  if (!d) return;
  // Stored as given, even for an alert or an unknown type, and gui_getInputType returns it
  // unchanged.
  d->inputType = type;
  applyInputType(d);
}

int gui_getInputType(int id) {
  Dialog* d = find(id);
  return d ? d->inputType : 0;
}

void gui_setSecureInput(int id, int secure) {
  Dialog* d = find(id);
  if (!d) return;
  d->secure = secure != 0;
  applyInputType(d);
}

int gui_isSecureInput(int id) {
  Dialog* d = find(id);
  return d && d->secure ? 1 : 0;
}

// The pointer was a QDialog* before it became void*, so it must be cast back to exactly that type.
// The dialog keeps ownership and deletes the window in destroy.
void* gui_getWidget(int id) {
  Dialog* d = find(id);
  return d ? d->widget : nullptr;
}

int gui_choose(int id, int buttonIndex) {
  Dialog* d = find(id);
  return d ? choose(d, buttonIndex) : 0;
}
