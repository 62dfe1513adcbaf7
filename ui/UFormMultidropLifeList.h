#pragma once
// The Life List: what answers at each polling address 0 to 15 of a multidrop loop, and the choice
// of the device to work with. Grid row r shows polling address r - 1; row 0 and column 0 are the
// grid's headers.

#include <QColor>
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ui_UFormMultidropLifeList.h"
#include "worker/UThreadVeltrano.h"

class TFormMultidropLifeList : public QDialog, public Ui::FormMultidropLifeList {
  Q_OBJECT

 public:
  explicit TFormMultidropLifeList(QWidget* Parent = nullptr);

  // The grid row drawn yellow (the address being polled), -1 for none.
  void SetHighlightRow(int8_t Row);
  int8_t HighlightRow() const { return FHighlightRow; }
  // Row handlers: apply one delivered row to the grid.
  void LifeListScanEntry(TLifeListAnswer Answer);
  void LifeListRefreshEntry(TLifeListAnswer Answer);

  // The grid's text at column Col, row Row (headers included).
  QString Cells(int Col, int Row) const;
  QColor StringGridDevicesGetCellColor(int Col, int Row) const;
  Qt::Alignment StringGridDevicesGetAlignment(int Col, int Row) const;
  // The balloon of a cell: title "Device Status"; over a "Dev. Status" cell the names of the
  // set status bits, one a line.
  void StringGridDevicesCellBalloon(int Col, int Row, QString& Title, QString& Text) const;

  // The worker ended a job: a run that failed before its last row leaves its running state.
  void JobEnded();
  // A scan or refresh runs: its job still has rows to deliver.
  bool Running() const { return FScanning || FRefreshing; }

  bool FDeviceSelected = false;  // set by the main window once a device was chosen here

 protected:
  void showEvent(QShowEvent* Event) override;
  // Refuses to close while a scan runs.
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetCells(int Row, int FromCol, const QStringList& Texts);
  int TextWidth(const QString& Text) const;
  void FitColumn(int Col, const QString& Text);
  void SetScanning(bool Active);
  void SetRefreshing(bool Active);
  void UpdateSelectButton();
  int SelectedRow() const;
  void ButtonRescanClick();
  void ButtonRefreshClick();
  void ButtonSelectDeviceClick();
  bool WaitForIdleWorker();
  bool ReadyForRun(const QPushButton& Button, const QString& IdleCaption);
  void StringGridDevicesDblClick();
  static TLifeListAnswer Blanked(const TLifeListAnswer& Answer, const char* Tag);

  bool FScanning = false;
  bool FRefreshing = false;
  bool FWaiting = false;  // waiting for the worker to end another job
  int8_t FHighlightRow = -1;
  TArrayLifeListAnswer FAnswers;
};

extern TFormMultidropLifeList* FormMultidropLifeList;
