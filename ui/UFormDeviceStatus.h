#pragma once
// The Device Status window: one read-only check box per bit of the field device status byte and
// per additional status flag of command 48. It is updated after every exchange, shown or not, so
// opening it shows the last status.

#include <QDialog>

#include "hart/UComportHART.h"
#include "ui_UFormDeviceStatus.h"

class TFormDeviceStatus : public QDialog, public Ui::FormDeviceStatus {
  Q_OBJECT

 public:
  explicit TFormDeviceStatus(QWidget* Parent = nullptr);

  // Sets every check box from Status.
  void SetStatus(const TDeviceStatus& Status);

 private slots:
  void ButtonCloseClick();
};

extern TFormDeviceStatus* FormDeviceStatus;
