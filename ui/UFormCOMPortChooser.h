#pragma once
// The COM Port Chooser: lists the ports COM1 to COM<MaxPort> that exist (a port in use, or one the
// user may not open, counts as existing) with the device path behind each, and returns the one the
// user picks.

#include <QDialog>
#include <functional>

#include "hart/UComPortMap.h"
#include "ui_UFormCOMPortChooser.h"

class TFormCOMPortChooser : public QDialog, public Ui::FormCOMPortChooser {
  Q_OBJECT

 public:
  explicit TFormCOMPortChooser(QWidget* Parent = nullptr);

  // True when the port can be opened, or its open is refused because it is in use or the user
  // lacks the permission.
  bool IsPortAvailable(int Port) const;
  // The chosen port number, or -1 when the user cancels. Raises Exception "No COM port was
  // found." when no port passes the test; the window is then not shown.
  int ChooseComPort(uint16_t MaxPort, uint16_t Preselect);

  // Where the COM numbers lead: by default the settings' pinned ports and the serial devices
  // present.
  std::function<TComPortMap()> PortMap;

 private:
  static bool CanOpen(const std::string& Path);
  void ShowPortPath();
};

extern TFormCOMPortChooser* FormCOMPortChooser;
