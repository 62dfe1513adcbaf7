#pragma once
// The Device Status window: one read-only check box per bit of the field device status byte and
// per additional status flag of command 48. It is updated after every exchange, shown or not, so
// opening it shows the last status.

#include <QColor>
#include <QDialog>
#include <cstdint>

#include "hart/UComportHART.h"
#include "ui_UFormDeviceStatus.h"

// Colour values 0x00BBGGRR, as the status display names them.
constexpr uint32_t kColorGreen = 0x008000;
constexpr uint32_t kColorLime = 0x00FF00;
constexpr uint32_t kColorWhite = 0xFFFFFF;
constexpr uint32_t kColorYellow = 0x00FFFF;
constexpr uint32_t kColorOrange = 0x0080FF;
constexpr uint32_t kColorRed = 0x0000FF;

// The one rule for a field device status byte (status lamp, Direct Command window): ZeroColor for
// 0; else yellow for bit 5 or 6, overridden by orange for bits 0 to 3, overridden by red for bit 4
// or 7.
uint32_t DeviceStatusColor(uint8_t FieldDeviceStatus, uint32_t ZeroColor);
QColor ToQColor(uint32_t Color);

class TFormDeviceStatus : public QDialog, public Ui::FormDeviceStatus {
  Q_OBJECT

 public:
  explicit TFormDeviceStatus(QWidget* Parent = nullptr);

  // Sets every check box from Status.
  void SetStatus(const TDeviceStatus& Status);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private slots:
  void ButtonCloseClick();
};

extern TFormDeviceStatus* FormDeviceStatus;
