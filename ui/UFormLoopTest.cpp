#include "ui/UFormLoopTest.h"

#include <QKeyEvent>
#include <QScreen>

#include "hart/Exceptions.h"
#include "ui/UApplication.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormProtokoll.h"
#include "ui/UMessageDialog.h"
#include "ui/URegistryTool.h"
#include "worker/UThreadVeltrano.h"

TFormLoopTest* FormLoopTest = nullptr;

namespace {

// Moves Window beside Other when the two overlap: to its right, else to its left, else below it,
// wherever the screen has room.
void MoveClearOf(QWidget& Window, const QWidget& Other) {
  const QRect Taken = Other.frameGeometry();
  if (!Window.frameGeometry().intersects(Taken)) return;
  const QSize Size = Window.frameGeometry().size();
  const int Gap = 4;
  const QPoint Places[] = {{Taken.right() + 1 + Gap, Taken.top()},
                           {Taken.left() - Gap - Size.width(), Taken.top()},
                           {Taken.left(), Taken.bottom() + 1 + Gap}};
  for (const QPoint& Place : Places) {
    if (Other.screen()->availableGeometry().contains(QRect(Place, Size))) {
      Window.move(Place);
      return;
    }
  }
}

}  // namespace

TFormLoopTest::TFormLoopTest(QWidget* Parent) : QDialog(Parent) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(sizeHint().expandedTo(minimumSize()));
  // Enter and Escape in the combo box are its own: Start and Close. The keys reach the combo box,
  // which holds the focus for its line edit; a typed value never joins the list, and is not
  // completed to an item ("2" stays 2 mA, not 20).
  for (QPushButton* Button : findChildren<QPushButton*>()) Button->setAutoDefault(false);
  ComboBoxLoopTest->installEventFilter(this);
  ComboBoxLoopTest->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxLoopTest->setCompleter(nullptr);
  ComboBoxLoopTest->setCurrentIndex(-1);
  connect(ButtonStartLoopTest, &QPushButton::clicked, this, [this] { ButtonStartLoopTestClick(); });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
}

int TFormLoopTest::Execute() {
  if (ComboBoxLoopTest->currentText().isEmpty()) ComboBoxLoopTest->setCurrentIndex(0);
  EditFixedAt->clear();
  return exec();
}

void TFormLoopTest::ButtonStartLoopTestClick() {
  if (!ThreadVeltrano || !ThreadVeltrano->Suspended()) return;
  // The log is emptied, not closed, so it lists only the codes of this loop test.
  if (FormProtokoll) FormProtokoll->Clear();
  ThreadVeltrano->PostJob(&TThreadVeltrano::JobLoopTest);
}

bool TFormLoopTest::FormCloseQuery() {
  if (!ThreadVeltrano) return true;
  if (!ThreadVeltrano->Suspended()) {
    if (MessageDialog)
      MessageDialog->ShowInfo(
          QStringLiteral("The last command is still in progress. Please try again later."));
    return false;
  }
  // Closing releases the fixed current, whether or not a loop test was started.
  ThreadVeltrano->PostJob(&TThreadVeltrano::JobLeaveFixedCurrentMode);
  return true;
}

bool TFormLoopTest::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ComboBoxLoopTest && Event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(Event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        ButtonStartLoopTest->click();
        return true;
      case Qt::Key_Escape:
        ButtonClose->click();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFormLoopTest::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

void TFormLoopTest::FormShow() {
  if (RegistryTool) {
    try {
      RestoreFormPosition(*this, "FormLoopTest", 100, 150);
    } catch (const EConvertError&) {
      // Only this program writes the position; a damaged one leaves the window where it is.
    }
  }
  // The Device Status window stays open beside the loop test; its captions must stay readable.
  if (FormDeviceStatus && FormDeviceStatus->isVisible()) MoveClearOf(*this, *FormDeviceStatus);
  ComboBoxLoopTest->setFocus();
}

void TFormLoopTest::done(int Result) {
  if (!FormCloseQuery()) return;
  FormClose();
  QDialog::done(Result);
}

void TFormLoopTest::FormClose() {
  // A failed write is shown; the window closes all the same.
  if (RegistryTool) RunHandler([this] { StoreFormPosition(*this, "FormLoopTest"); });
}
