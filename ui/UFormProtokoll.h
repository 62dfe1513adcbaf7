#pragma once
// The Response log: one line for every answer with a non-zero response code, plus the notes jobs
// add. The memo is the whole log. Closing the window empties it, so after a button that closes it
// before its job the log lists only that job's codes.

#include <QDialog>
#include <string>

#include "ui_UFormProtokoll.h"

class TFormProtokoll : public QDialog, public Ui::FormProtokoll {
  Q_OBJECT

 public:
  explicit TFormProtokoll(QWidget* Parent = nullptr);

  void AddLine(const QString& Line);
  // Lines built from device texts are single-byte (Latin-1).
  void AddLine(const std::string& Line);
  void Clear();
  bool IsEmpty() const;
  // Puts the window directly under MainWindow at the same left edge.
  void DockTo(const QWidget& MainWindow);

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 public slots:
  // Escape hides a dialog without a close event; it closes the log all the same.
  void reject() override;
};

extern TFormProtokoll* FormProtokoll;
