#pragma once
// The Loop Test window: collects the loop current to fix and posts the loop test; every close
// that succeeds while a worker exists releases the fixed current.

#include <QDialog>

#include "ui_UFormLoopTest.h"

class TFormLoopTest : public QDialog, public Ui::FormLoopTest {
  Q_OBJECT

 public:
  explicit TFormLoopTest(QWidget* Parent = nullptr);

  // Shows the window modally ("4" when nothing was chosen before, "Fixed at" empty) and returns
  // the modal result.
  int Execute();

 protected:
  void showEvent(QShowEvent* Event) override;
  // Every way of closing ends here; a refused close query keeps the window open.
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ButtonStartLoopTestClick();
  bool FormCloseQuery();
  void FormShow();
  void FormClose();
};

extern TFormLoopTest* FormLoopTest;
