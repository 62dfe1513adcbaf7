/*
 * Offers the COM numbers that lead to an openable serial device and returns the user's pick.
 * PortMap is asked afresh for each listing or test, so devices that appeared since the last call
 * are found. Each entry keeps its device path under its own item role, which both the drop-down
 * delegate and the label below the list read.
 */
#include "ui/UFormCOMPortChooser.h"

#include <QApplication>
#include <QStyledItemDelegate>

#include "hart/Exceptions.h"
#include "hart/StringTools.h"
#include "hart/USerialPort.h"
#include "ui/URegistryTool.h"

TFormCOMPortChooser* FormCOMPortChooser = nullptr;

namespace {

constexpr int kPathRole = Qt::UserRole;

// The drop-down list shows each port's device path beside its "COMn" entry.
class TPortPathDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    Option->text += QStringLiteral("   ") + Index.data(kPathRole).toString();
  }
};

// Without the settings tool the map is built from an empty pinned set.
TComPortMap SettingsPortMap() {
  return TComPortMap(RegistryTool ? RegistryTool->ReadPinnedPorts(kMaxComPort) : TPinnedPorts());
}

}  // namespace

TFormCOMPortChooser::TFormCOMPortChooser(QWidget* Parent)
    : QDialog(Parent), PortMap(SettingsPortMap) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QApplication::applicationDisplayName());
  ComboBoxComPort->setItemDelegate(new TPortPathDelegate(ComboBoxComPort));
  setFixedSize(sizeHint().expandedTo(minimumSize()));
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ComboBoxComPort, &QComboBox::currentIndexChanged, this,
          &TFormCOMPortChooser::ShowPortPath);
}

// Opening the port is the test, and the port object goes out of scope at the end of the try block;
// an empty path means the number leads to no device.
bool TFormCOMPortChooser::CanOpen(const std::string& Path) {
  if (Path.empty()) return false;
  try {
    TSerialPort Port(Path);
    return true;
  } catch (const EAlreadyOpen&) {
    return true;
  } catch (const EAccessDenied&) {
    // Listed, so that the open for the link names the missing permission.
    return true;
  } catch (...) {
    return false;
  }
}

bool TFormCOMPortChooser::IsPortAvailable(int Port) const {
  return CanOpen(PortMap().PathOf(Port));
}

int TFormCOMPortChooser::ChooseComPort(uint16_t MaxPort, uint16_t Preselect) {
  const TComPortMap Map = PortMap();
  ComboBoxComPort->clear();
  for (int Port = 1; Port <= MaxPort; ++Port) {
    const std::string Path = Map.PathOf(Port);
    if (!CanOpen(Path)) continue;
    ComboBoxComPort->addItem(QStringLiteral("COM%1").arg(Port));
    ComboBoxComPort->setItemData(ComboBoxComPort->count() - 1, QString::fromStdString(Path),
                                 kPathRole);
  }
  // Raised before the window is shown, so the user never sees an empty list.
  if (ComboBoxComPort->count() == 0) throw Exception("No COM port was found.");
  const int Preselected = ComboBoxComPort->findText(QStringLiteral("COM%1").arg(Preselect));
  // A preselected port that is no longer listed falls back to the first entry.
  ComboBoxComPort->setCurrentIndex(Preselected >= 0 ? Preselected : 0);
  // Setting an index that is already current sends no change signal, so the path label is filled
  // here.
  ShowPortPath();
  if (exec() != QDialog::Accepted) return -1;
  const std::string Entry = ComboBoxComPort->currentText().toStdString();
  // Entries read "COM<n>", so the text after the first three characters is the number: "COM12"
  // gives 12.
  return std::stoi(RightStr(Entry, static_cast<int>(Entry.size()) - 3));
}

void TFormCOMPortChooser::ShowPortPath() {
  LabelPortPath->setText(ComboBoxComPort->currentData(kPathRole).toString());
}
