#pragma once
// The Direct Command window: composes one raw HART request to the identified device (preambles,
// delimiter, long address, command, byte count, data, check byte), shows the check byte while it
// is typed, and shows the answer byte by byte with colour cues and read-outs of selected bytes.

#include <QDialog>
#include <functional>
#include <string>

#include "ui_UFormDirectCommand.h"

// The identification fields the long address is taken from, as the Identification tab shows
// them: manufacturer and device type "<decimal> (0x<hex>)", the device id in decimal.
struct TIdentificationTexts {
  QString ManufacturerID;
  QString DeviceCode;
  QString DeviceID;
};

class TFormDirectCommand : public QDialog, public Ui::FormDirectCommand {
  Q_OBJECT

 public:
  explicit TFormDirectCommand(QWidget* Parent = nullptr);

  // The main window's Identification fields; none set reads as empty fields.
  std::function<TIdentificationTexts()> IdentificationTexts;

  // The data memo as bytes. Raises on a token of 3 or more characters or one that is not
  // hexadecimal.
  void ParseData(std::string& Data) const;
  // The whole request frame from the controls. Raises on bad input.
  void BuildFrame(std::string& Frame) const;
  // Recomputes the check byte shown; "E" when a field cannot be read.
  void ComponentSomebodyChange();
  void SelectionToFloat();
  void SelectionToUnsigned();

 protected:
  void showEvent(QShowEvent* Event) override;
  // Every way of closing ends here.
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void AppendAddress(std::string& Frame) const;
  void AppendToFirstDataLine(const std::string& Bytes);
  void ButtonSendClick();
  void ButtonGetIEEE754Click();
  void ButtonUnsignedIntClick();
  void EditResponseCodeChange();
  void EditDeviceStatusChange();
  void FormShow();
  void FormClose();
};

extern TFormDirectCommand* FormDirectCommand;
