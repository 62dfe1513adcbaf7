/*
 * Shows the log in a tool window whose memo is the only store of lines: AddLine appends to it,
 * while Clear and IsEmpty work on its text. Each showing docks the window under the first visible
 * main window, and both closing and Escape empty the memo.
 */
#include "ui/UFormProtokoll.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>

TFormProtokoll* FormProtokoll = nullptr;

TFormProtokoll::TFormProtokoll(QWidget* Parent) : QDialog(Parent) {
  setupUi(this);
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Giving the memo's text area the button colour marks it as display only.
  QPalette Palette = MemoProtokoll->palette();
  Palette.setColor(QPalette::Base, Palette.color(QPalette::Button));
  MemoProtokoll->setPalette(Palette);
}

void TFormProtokoll::AddLine(const QString& Line) { MemoProtokoll->appendPlainText(Line); }

void TFormProtokoll::AddLine(const std::string& Line) {
  // Each byte becomes the character of the same code, so no byte of a device text is lost or
  // rejected.
  AddLine(QString::fromLatin1(Line.data(), static_cast<qsizetype>(Line.size())));
}

void TFormProtokoll::Clear() { MemoProtokoll->clear(); }

bool TFormProtokoll::IsEmpty() const { return MemoProtokoll->toPlainText().isEmpty(); }

void TFormProtokoll::DockTo(const QWidget& MainWindow) {
  const QRect Main = MainWindow.frameGeometry();
  move(Main.left(), Main.top() + Main.height());
}

void TFormProtokoll::showEvent(QShowEvent* Event) {
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(Window) && Window->isVisible()) {
      DockTo(*Window);
      break;
    }
  QDialog::showEvent(Event);
}

void TFormProtokoll::closeEvent(QCloseEvent* Event) {
  Clear();
  QDialog::closeEvent(Event);
}

void TFormProtokoll::reject() {
  Clear();
  QDialog::reject();
}
