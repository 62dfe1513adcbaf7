#pragma once
// The user's mouse and keyboard in window tests. Keys go where Qt sends a user's keys: to the open
// list's focus widget, else to the widget that holds the focus; never straight to a control, so a
// control that does not get the focus, or a key filter on the wrong widget, fails the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <cstdlib>

// Where the user's keys go now.
inline QWidget* KeyReceiver() {
  if (QWidget* Popup = QApplication::activePopupWidget())
    return Popup->focusWidget() ? Popup->focusWidget() : Popup;
  QWidget* Focus = QApplication::focusWidget();
  EXPECT_NE(Focus, nullptr) << "no widget holds the keyboard focus";
  return Focus;
}

inline void PressKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  if (QWidget* Receiver = KeyReceiver()) QTest::keyClick(Receiver, Key, Modifiers);
}

inline void TypeKeys(const QString& Text) {
  if (QWidget* Receiver = KeyReceiver()) QTest::keyClicks(Receiver, Text);
}

// Ctrl+A as X11 reports it: with the control character as its text.
inline void PressSelectAll() {
  if (QWidget* Receiver = KeyReceiver())
    QTest::sendKeyEvent(QTest::Click, Receiver, Qt::Key_A, QStringLiteral("\x01"),
                        Qt::ControlModifier);
}

// Makes Control's window the active one, as a click into it does.
inline void ActivateWindowOf(QWidget* Control) {
  QWidget* Window = Control->window();
  if (QApplication::activeWindow() == Window) return;
  Window->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([Window] { return QApplication::activeWindow() == Window; }))
      << "the window of " << Control->objectName().toStdString() << " does not become active";
}

// The user clicks Control.
inline void ClickOn(QWidget* Control) {
  ActivateWindowOf(Control);
  QTest::mouseClick(Control, Qt::LeftButton);
}

// The user clicks into Field; the field (or the control it belongs to) then holds the focus.
inline void ClickInto(QWidget* Field) {
  ClickOn(Field);
  QWidget* Holder = Field;
  while (Holder->focusProxy()) Holder = Holder->focusProxy();
  EXPECT_EQ(QApplication::focusWidget(), Holder)
      << Field->objectName().toStdString() << " does not take the focus from a click";
}

// The user clicks into Field, selects its text with Ctrl+A and types Text over it.
inline void Retype(QWidget* Field, const QString& Text) {
  ClickInto(Field);
  PressSelectAll();
  PressKey(Qt::Key_Delete);
  TypeKeys(Text);
}

// The user opens Combo's list with a click, moves Steps items down (up when negative) with the
// arrow keys and takes that item with Enter.
inline void PickWithKeys(QComboBox* Combo, int Steps) {
  ClickOn(Combo);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
      << Combo->objectName().toStdString() << " opens no list";
  for (int I = 0; I < std::abs(Steps); ++I) PressKey(Steps > 0 ? Qt::Key_Down : Qt::Key_Up);
  PressKey(Qt::Key_Return);
  // The offscreen platform makes the list's window the active one when it has closed, where a
  // desktop leaves the combo box's window active.
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  QCoreApplication::processEvents();
  ActivateWindowOf(Combo);
}
