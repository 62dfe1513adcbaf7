/*
 * Maps 0x00BBGGRR colour values to painted colours and keeps each control's value in a dynamic
 * property, so ControlColor returns exactly what SetControlColor stored, while the palette only
 * gets the painted colour.
 */
#include "ui/UControls.h"

#include <QComboBox>
#include <QPalette>
#include <QVariant>

namespace {
const char* const kColorProperty = "Color";

bool IsWhiteKind(const QWidget* Control) {
  return qobject_cast<const QLineEdit*>(Control) || qobject_cast<const QComboBox*>(Control);
}
}  // namespace

QColor ToQColor(uint32_t Color) {
  if (Color == clBtnFace) return QPalette().color(QPalette::Button);
  // Red is the low byte: 0x0080FF gives red 255, green 128, blue 0.
  return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

uint32_t ControlColor(const QWidget* Control) {
  const QVariant Stored = Control->property(kColorProperty);
  if (Stored.isValid()) return Stored.toUInt();
  return IsWhiteKind(Control) ? clWhite : clBtnFace;
}

void SetControlColor(QWidget* Control, uint32_t Color) {
  Control->setProperty(kColorProperty, QVariant::fromValue(Color));
  QPalette Palette = Control->palette();
  const QColor Painted = ToQColor(Color);
  if (IsWhiteKind(Control)) {
    Palette.setColor(QPalette::Base, Painted);
    Palette.setColor(QPalette::Button, Painted);
  } else {
    Palette.setColor(QPalette::Window, Painted);
    // Auto-fill is off for the button face, leaving the style's own background.
    Control->setAutoFillBackground(Color != clBtnFace);
  }
  Control->setPalette(Palette);
}

uint32_t FieldDeviceStatusColor(uint8_t Status, uint32_t ZeroColor) {
  if (Status == 0) return ZeroColor;
  uint32_t Color = clWhite;
  if (Status & 0x60) Color = clYellow;
  if (Status & 0x0F) Color = clOrange;
  // Later tests override earlier ones: 0x41 has bits 6 and 0, so it is orange.
  if (Status & 0x90) Color = clRed;
  return Color;
}
