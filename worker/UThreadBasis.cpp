/*
 * Gives worker jobs access to user-interface controls. Each public accessor wraps its Do body in a
 * lambda and hands it to Synchronize, so the body runs in the user-interface thread while the
 * worker waits for its result. The bodies tell the control's kind by qobject_cast and ignore
 * controls of other kinds. Most bodies return at once after termination and give the accessor's
 * default result. Texts cross between std::string and QString through Latin1 and FromLatin1, and
 * HandleException stores a job's exception and reports it through the FOnException handler.
 */
#include "worker/UThreadBasis.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include "ui/UControls.h"
#include "ui/UTextConvert.h"

namespace {

// A page of a tab widget, and the tab widget that holds it.
QTabWidget* TabWidgetOf(QObject* Page) {
  // A QTabWidget keeps its pages in an internal QStackedWidget, so a page's parent is that stack
  // and the stack's parent is the tab widget; any other control, or null, gives null.
  auto* Stack = qobject_cast<QStackedWidget*>(Page ? Page->parent() : nullptr);
  return qobject_cast<QTabWidget*>(Stack ? Stack->parent() : nullptr);
}

// A plain panel (TPanel): a frame of no more special kind.
bool IsPanel(const QObject* Control) {
  // The exact class is compared, so QLabel and other QFrame subclasses do not count as panels.
  return Control && Control->metaObject() == &QFrame::staticMetaObject;
}

// Texts shown through SetText and AddText: labels (the status panel is one), edits, memos.
template <typename TSet>
void ApplyText(QObject* Control, TSet&& Set) {
  // Set maps the old text to the new one, which lets SetText ignore it and AddText append to it;
  // other control kinds are left alone.
  if (auto* Label = qobject_cast<QLabel*>(Control)) {
    Label->setText(Set(Label->text()));
  } else if (IsPlainEdit(Control)) {
    auto* Edit = static_cast<QLineEdit*>(Control);
    Edit->setText(Set(Edit->text()));
  } else if (auto* Memo = qobject_cast<QPlainTextEdit*>(Control)) {
    Memo->setPlainText(Set(Memo->toPlainText()));
  }
}

}  // namespace

std::string ExceptionMessage(const std::exception_ptr& E) {
  try {
    // Rethrowing is the way to reach the exception's message; a null pointer or an exception not
    // derived from std::exception gives the empty text.
    if (E) std::rethrow_exception(E);
  } catch (const std::exception& Error) {
    return Error.what();
  } catch (...) {
  }
  return {};
}

void TThreadBasis::CheckTerminated() const {
  if (Terminated()) throw ETerminateException(kTerminatedMessage);
}

void TThreadBasis::CheckAborted() const {
  // An abort raises EAbortException, a kind apart from the termination exception, and depends only
  // on FAborted.
  if (FAborted) throw EAbortException(kAbortedMessage);
}

void TThreadBasis::HandleException(std::exception_ptr E) {
  FLastException = std::move(E);
  // Stored before the call so the handler can read it; from the worker, once termination is
  // requested, Synchronize raises ETerminateException and the handler does not run.
  if (FOnException) Synchronize(FOnException);
}

// ---- Caller sides ----

// Like every accessor, the text ones end the job once termination is requested.
void TThreadBasis::SetText(QObject* Control, const std::string& Text) {
  // Checked here as well because the check raises in every thread, while Synchronize alone raises
  // only for a call from the worker.
  CheckTerminated();
  // The lambda refers to Control and Text by reference; Synchronize returns only after the body
  // has finished or been dropped unrun, so the references never outlive the call.
  Synchronize([&] { DoSetText(Control, Text); });
}

void TThreadBasis::AddText(QObject* Control, const std::string& Text) {
  CheckTerminated();
  Synchronize([&] { DoAddText(Control, Text); });
}

void TThreadBasis::SetColor(QObject* Control, uint32_t Color, bool FontColor) {
  Synchronize([&] { DoSetColor(Control, Color, FontColor); });
}

void TThreadBasis::SetCaption(QObject* Control, const std::string& Text) {
  Synchronize([&] { DoSetCaption(Control, Text); });
}

void TThreadBasis::SetEnabled(QObject* Control, bool Enabled) {
  Synchronize([&] { DoSetEnabled(Control, Enabled); });
}

void TThreadBasis::SetVisible(QObject* Control, bool Visible) {
  Synchronize([&] { DoSetVisible(Control, Visible); });
}

bool TThreadBasis::GetVisible(QObject* Control) {
  bool Visible = false;
  Synchronize([&] { Visible = DoGetVisible(Control); });
  return Visible;
}

void TThreadBasis::SetHint(QObject* Control, const std::string& Text) {
  Synchronize([&] { DoSetHint(Control, Text); });
}

std::string TThreadBasis::GetComboText(QObject* Control) {
  std::string Text;
  Synchronize([&] { Text = DoGetComboText(Control); });
  return Text;
}

int32_t TThreadBasis::GetItemIndex(QObject* Control) {
  int32_t Index = -1;
  Synchronize([&] { Index = DoGetItemIndex(Control); });
  return Index;
}

void TThreadBasis::SetItemIndex(QObject* Control, int32_t Index) {
  Synchronize([&] { DoSetItemIndex(Control, Index); });
}

void TThreadBasis::SetChecked(QObject* Control, bool Checked) {
  Synchronize([&] { DoSetChecked(Control, Checked); });
}

void TThreadBasis::SelectComboItem(QObject* Control, const std::string& Text) {
  Synchronize([&] { DoSelectComboItem(Control, Text); });
}

uint16_t TThreadBasis::MessageDlg(const std::string& Text) {
  uint16_t Result = mrNone;
  Synchronize([&] { Result = DoMessageDlg(Text); });
  return Result;
}

bool TThreadBasis::InputQuery(const std::string& Prompt, const std::string& Default,
                              std::string& Text) {
  bool Confirmed = false;
  // Text is written through the reference in the user-interface thread while the worker waits.
  Synchronize([&] { Confirmed = DoInputQuery(Prompt, Default, Text); });
  return Confirmed;
}

// ---- Bodies (user-interface thread) ----

void TThreadBasis::DoSetText(QObject* Control, const std::string& Text) {
  if (Terminated()) return;
  ApplyText(Control, [&](const QString&) { return Latin1(Text); });
}

void TThreadBasis::DoAddText(QObject* Control, const std::string& Text) {
  if (Terminated()) return;
  ApplyText(Control, [&](const QString& Old) { return Old + Latin1(Text); });
}

void TThreadBasis::DoSetColor(QObject* Control, uint32_t Color, bool FontColor) {
  if (Terminated()) return;
  auto* Widget = qobject_cast<QWidget*>(Control);
  // Labels and plain panels can take a font colour; a mask edit only ever gets the background
  // colour.
  const bool FontKind = qobject_cast<QLabel*>(Control) || IsPanel(Control);
  if (qobject_cast<TMaskEdit*>(Control) || (FontKind && !FontColor)) {
    // Background colour: any mask edit, or a label or panel when FontColor is false.
    SetControlColor(Widget, Color);
  } else if (FontKind) {
    // Font colour goes through the palette's WindowText role; other control kinds get no colour at
    // all.
    QPalette Palette = Widget->palette();
    Palette.setColor(QPalette::WindowText, ToQColor(Color));
    Widget->setPalette(Palette);
  }
}

void TThreadBasis::DoSetCaption(QObject* Control, const std::string& Text) {
  if (Terminated()) return;
  // A window of its own counts as a form only when it is none of the other kinds.
  auto* Widget = qobject_cast<QWidget*>(Control);
  if (auto* Group = qobject_cast<QGroupBox*>(Control)) {
    Group->setTitle(Latin1(Text));
  } else if (auto* Check = qobject_cast<QCheckBox*>(Control)) {
    Check->setText(Latin1(Text));
  } else if (auto* Label = qobject_cast<QLabel*>(Control)) {
    Label->setText(Latin1(Text));
  } else if (Widget && Widget->isWindow()) {
    Widget->setWindowTitle(Latin1(Text));
  }
}

void TThreadBasis::DoSetEnabled(QObject* Control, bool Enabled) {
  // A timer is enabled by starting it and disabled by stopping it, keeping the interval it already
  // has.
  if (auto* Timer = qobject_cast<QTimer*>(Control)) {
    if (Enabled)
      Timer->start();
    else
      Timer->stop();
  } else if (qobject_cast<QAbstractButton*>(Control) || IsPlainEdit(Control) ||
             qobject_cast<QPlainTextEdit*>(Control) || TabWidgetOf(Control)) {
    // Only buttons, plain edits, memos and tab pages change; a tab page is enabled or disabled as
    // a widget.
    static_cast<QWidget*>(Control)->setEnabled(Enabled);
  }
}

void TThreadBasis::DoSetVisible(QObject* Control, bool Visible) {
  if (Terminated()) return;
  if (QTabWidget* Tabs = TabWidgetOf(Control)) {
    // A tab page is hidden by hiding its tab in the tab widget, not by hiding the page widget.
    Tabs->setTabVisible(Tabs->indexOf(static_cast<QWidget*>(Control)), Visible);
  } else if (IsPlainEdit(Control) || qobject_cast<QLabel*>(Control) ||
             qobject_cast<QGroupBox*>(Control) || qobject_cast<QComboBox*>(Control) ||
             qobject_cast<QCheckBox*>(Control)) {
    // Other kinds, memos and buttons among them, keep their visibility.
    static_cast<QWidget*>(Control)->setVisible(Visible);
  }
}

bool TThreadBasis::DoGetVisible(QObject* Control) {
  if (Terminated()) return false;
  // isHidden reports the widget's own hidden flag, so a control inside a hidden window still
  // counts as visible; tab pages and combo boxes give false.
  if (IsPlainEdit(Control) || qobject_cast<QLabel*>(Control) || qobject_cast<QGroupBox*>(Control) ||
      qobject_cast<QCheckBox*>(Control))
    return !static_cast<QWidget*>(Control)->isHidden();
  return false;
}

void TThreadBasis::DoSetHint(QObject* Control, const std::string& Text) {
  if (Terminated()) return;
  // Any widget takes the hint as its tooltip; objects that are not widgets are ignored.
  if (auto* Widget = qobject_cast<QWidget*>(Control))
    Widget->setToolTip(WithLineBreaks(Latin1(Text)));
}

std::string TThreadBasis::DoGetComboText(QObject* Control) {
  auto* Combo = qobject_cast<QComboBox*>(Control);
  if (Terminated() || !Combo) return {};
  return FromLatin1(Combo->currentText());
}

int32_t TThreadBasis::DoGetItemIndex(QObject* Control) {
  auto* Combo = qobject_cast<QComboBox*>(Control);
  // Gives -1 after termination or for a control that is not a combo box, the same value QComboBox
  // gives with nothing selected.
  if (Terminated() || !Combo) return -1;
  return Combo->currentIndex();
}

void TThreadBasis::DoSetItemIndex(QObject* Control, int32_t Index) {
  auto* Combo = qobject_cast<QComboBox*>(Control);
  if (Terminated() || !Combo) return;
  Combo->setCurrentIndex(Index);
}

void TThreadBasis::DoSetChecked(QObject* Control, bool Checked) {
  auto* Check = qobject_cast<QCheckBox*>(Control);
  if (Terminated() || !Check) return;
  Check->setChecked(Checked);
}

void TThreadBasis::DoSelectComboItem(QObject* Control, const std::string& Text) {
  auto* Combo = qobject_cast<QComboBox*>(Control);
  if (Terminated() || !Combo) return;
  const QString Wanted = Latin1(Text);
  // The first item whose text matches exactly, letter case included, is selected; with no match
  // the selection stays as it is.
  for (int I = 0; I < Combo->count(); ++I) {
    if (Combo->itemText(I) == Wanted) {
      Combo->setCurrentIndex(I);
      return;
    }
  }
}

uint16_t TThreadBasis::DoMessageDlg(const std::string& Text) {
  QMessageBox Box(QMessageBox::Warning, QStringLiteral("Warning"), WithLineBreaks(Latin1(Text)),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  // Plain text format, so markup in the message is shown literally.
  Box.setTextFormat(Qt::PlainText);
  // Any result but Yes, a box closed without a button included, becomes mrNo.
  return Box.exec() == QMessageBox::Yes ? mrYes : mrNo;
}

bool TThreadBasis::DoInputQuery(const std::string& Prompt, const std::string& Default,
                                std::string& Text) {
  bool Confirmed = false;
  const QString Entered = QInputDialog::getText(QApplication::activeWindow(), "Veltrano",
                                                WithLineBreaks(Latin1(Prompt)), QLineEdit::Normal,
                                                Latin1(Default), &Confirmed);
  // On cancel Text receives Default, so the caller always has a usable text; the return value
  // tells which case occurred.
  Text = Confirmed ? FromLatin1(Entered) : Default;
  return Confirmed;
}
