/*
 * The program's main window. The constructor builds the status bar, timers and field wiring, then
 * FormCreate makes the shared settings store and message dialog and reads the stored menu choices
 * and ini values. The first show defers FormShow to the running event loop; it calls Connect,
 * which picks a COM port, creates the worker in ThreadVeltrano and posts a device search or opens
 * the Life List. Worker results come back through ShowDeviceStatus, ThreadException and JobEnded.
 * FormClose and the destructor release the worker and free the shared globals; FClosed makes that
 * release happen only once per window.
 */
#include "ui/UFormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "hart/Exceptions.h"
#include "hart/StringTools.h"
#include "hart/UDebugHelper.h"
#include "ui/UApplication.h"
#include "ui/UFormAbout.h"
#include "ui/UFormCOMPortChooser.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "ui/UMessageDialog.h"
#include "ui/URegistryTool.h"
#include "worker/UThreadVeltrano.h"

TFormMain* FormMain = nullptr;

namespace {
// The status bar is 20 high and the client area 354, so the central widget gets 334. The indicator
// panel is 18 high and its 13-pixel square sits at (18 - 13) / 2 = 2.
const int kStatusBarHeight = 20;
const char* const kRegistryPath = "\\Software\\Talvor\\Veltrano";

// A settings file with lines the store cannot read: the user learns which file, and where the
// lines are kept that the store's next write leaves out.
void ReportUnreadableSettings() {
  // An empty copy name returns early, so the dialog is only shown when a kept copy is named.
  const std::string Copy = RegistryTool->KeepUnreadableFile();
  if (Copy.empty()) return;
  MessageDialog->ShowError(
      QStringLiteral("The settings file\r%1\rcould not be read whole. The settings that could be "
                     "read are used; lines that could not be read are left out when settings are "
                     "stored.\r\rThe file as it was is kept as\r%2")
          .arg(QString::fromStdString(RegistryTool->FileName()), QString::fromStdString(Copy)));
}

}  // namespace

// An empty IniFileName falls back to TalvorVeltrano.ini in the program's directory.
TFormMain::TFormMain(QWidget* Parent, std::chrono::milliseconds PortRetryPause,
                     const QString& IniFileName)
    : QMainWindow(Parent),
      FPortRetryPause(PortRetryPause),
      FIniFileName(IniFileName.isEmpty() ? QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/TalvorVeltrano.ini")
                                         : IniFileName) {
  ::FormMain = this;
  setupUi(this);
  // Fixed size: the client area (tabs, buttons and status bar) is 485 x 354 below the menu.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The width stays 485; the 20 of the status bar is taken off the height so that the bar and the
  // central widget together fill the 354.
  centralWidget()->setFixedSize(485, 354 - kStatusBarHeight);
  CreateStatusBar();
  // Precise: a coarse timer may fire up to 5 % early, before a whole interval has passed.
  TimerRefresh = new QTimer(this);
  TimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
  TimerRefresh->setTimerType(Qt::PreciseTimer);
  // A starting value only: FormCreate replaces it through MenuSettingsAutoRefreshClick whenever
  // the stored setting is one of the menu's values.
  TimerRefresh->setInterval(5000);
  TimerDiagnostics = new QTimer(this);
  TimerDiagnostics->setObjectName(QStringLiteral("TimerDiagnostics"));
  TimerDiagnostics->setTimerType(Qt::PreciseTimer);
  TimerDiagnostics->setInterval(2000);
  // FormCreate runs last because MenuSettingsAutoRefreshClick, called from it, needs TimerRefresh
  // and the menu actions already in place.
  WireChangeHandlers();
  ConnectDispatch();
  // Lets the window follow the fixed central widget and status bar rather than be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  FormCreate();
}

TFormMain::~TFormMain() {
  // Destroyed without closing (the program ended from Connect): the same release as closing.
  if (ThreadVeltrano) {
    ThreadVeltrano->ClosePortAndFree();
    ThreadVeltrano = nullptr;
  }
  // After FormClose has run, both globals are already null, so deleting them again does nothing.
  FreeGlobals();
  // The global is cleared only while it still names this window.
  if (::FormMain == this) ::FormMain = nullptr;
}

void TFormMain::CreateStatusBar() {
  LMDStatusPanel0 = new QWidget(LMDStatusBar);
  LMDStatusPanel0->setObjectName(QStringLiteral("LMDStatusPanel0"));
  // The narrow first panel holds only the 13 x 13 indicator square; the second panel takes the
  // remaining width (stretch 1).
  LMDStatusPanel0->setFixedSize(19, kStatusBarHeight - 2);
  LMDPanelStatusIndicator = new QFrame(LMDStatusPanel0);
  LMDPanelStatusIndicator->setObjectName(QStringLiteral("LMDPanelStatusIndicator"));
  LMDPanelStatusIndicator->setGeometry(3, (kStatusBarHeight - 2 - 13) / 2, 13, 13);
  LMDPanelStatusIndicator->setFrameShape(QFrame::Box);
  LMDPanelStatusIndicator->setToolTip(
      QStringLiteral("Device Status - double click for more information"));
  SetControlColor(LMDPanelStatusIndicator, clBtnFace);
  LMDStatusPanel1 = new TLMDStatusPanel(QStringLiteral("Talvor Veltrano"), LMDStatusBar);
  LMDStatusPanel1->setObjectName(QStringLiteral("LMDStatusPanel1"));
  LMDStatusPanel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LMDStatusBar->addWidget(LMDStatusPanel0);
  LMDStatusBar->addWidget(LMDStatusPanel1, 1);
  LMDStatusBar->setFixedHeight(kStatusBarHeight);
  // The bar and all three panels pass their events through this window's eventFilter.
  for (QWidget* W :
       {static_cast<QWidget*>(LMDStatusBar), LMDStatusPanel0,
        static_cast<QWidget*>(LMDPanelStatusIndicator), static_cast<QWidget*>(LMDStatusPanel1)})
    W->installEventFilter(this);
}

// Connects every editable device field to its change handler and key filter.
void TFormMain::WireChangeHandlers() {
  for (QComboBox* Combo : {ComboBoxPollingAddress, ComboBoxPVAlarmSelection, ComboBoxDV0Unit,
                           ComboBoxDV1Unit, ComboBoxDV2Unit, ComboBoxDV3Unit, ComboBoxDynDevPV,
                           ComboBoxDynDevSV, ComboBoxDynDevTV, ComboBoxDynDevQV})
    connect(Combo, &QComboBox::activated, this, [this, Combo] { ComboBoxChange(Combo); });
  for (QCheckBox* Box : {CheckBoxLoopCurrentMode, CheckBoxProtectionMode, CheckBoxEnableDV0,
                         CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3})
    connect(Box, &QCheckBox::toggled, this, [this, Box] { CheckBoxClick(Box); });
  for (QLineEdit* Edit :
       {static_cast<QLineEdit*>(EditTag), EditLongTag, static_cast<QLineEdit*>(EditDescriptor),
        EditMessage, static_cast<QLineEdit*>(EditDate),
        static_cast<QLineEdit*>(EditFinalAssemblyNo),
        static_cast<QLineEdit*>(EditPVUpperRangeValue),
        static_cast<QLineEdit*>(EditPVLowerRangeValue), static_cast<QLineEdit*>(EditDV0Offset),
        static_cast<QLineEdit*>(EditDV0Damping), static_cast<QLineEdit*>(EditDV1Offset),
        static_cast<QLineEdit*>(EditDV1Damping), static_cast<QLineEdit*>(MaskEditOldPasscode),
        static_cast<QLineEdit*>(MaskEditNewPasscode1),
        static_cast<QLineEdit*>(MaskEditNewPasscode2),
        static_cast<QLineEdit*>(MaskEditPasswcodeProtectionCode),
        static_cast<QLineEdit*>(EditConfigurationChangeCounter)})
    connect(Edit, &QLineEdit::textChanged, this, [this, Edit] { EditOnChange(Edit); });

  // Each widget gets one character handler in FKeyFilters. The handler takes the character by
  // reference, and eventFilter finds it by widget.
  const auto Filter = [this](QWidget* Edit, void (*Handler)(char&)) {
    FKeyFilters.insert(Edit, Handler);
    Edit->installEventFilter(this);
  };
  for (QWidget* Edit :
       {static_cast<QWidget*>(EditTag), static_cast<QWidget*>(EditDescriptor),
        static_cast<QWidget*>(EditMessage), static_cast<QWidget*>(EditConfigurationChangeCounter)})
    Filter(Edit, &TFormMain::EditKeyPressPackedAscii);
  Filter(EditLongTag, &TFormMain::EditKeyPressLatin);
  for (QWidget* Edit :
       {static_cast<QWidget*>(EditFinalAssemblyNo), static_cast<QWidget*>(MaskEditOldPasscode),
        static_cast<QWidget*>(MaskEditNewPasscode1), static_cast<QWidget*>(MaskEditNewPasscode2),
        static_cast<QWidget*>(MaskEditPasswcodeProtectionCode)})
    Filter(Edit, &TFormMain::EditKeyPressIntPositiv);
  for (QWidget* Edit : {EditPVUpperRangeValue, EditPVLowerRangeValue, EditDV0Offset, EditDV0Damping,
                        EditDV1Offset, EditDV1Damping})
    Filter(Edit, &TFormMain::EditKeyPressFloat);

  connect(EditManufacturerID, &QLineEdit::textChanged, this,
          [this] { EditManufacturerIDChange(); });
  connect(EditDeviceCode, &QLineEdit::textChanged, this, [this] { EditDeviceCodeChange(); });
}

// --- Creation, showing, closing --------------------------------------------------------------

void TFormMain::FormCreate() {
  DebugInit();
  // The store and the dialog must exist before ReportUnreadableSettings, which uses both.
  RegistryTool = new TRegistryTool(kRegistryPath);
  MessageDialog = new TMessageDialog();
  MessageDialog->SetCaption(QApplication::applicationDisplayName());
  RunHandler([] { ReportUnreadableSettings(); });
  for (QAction* Item : AutoRefreshItems())
    connect(Item, &QAction::triggered, this,
            [this, Item] { RunHandler([this, Item] { MenuSettingsAutoRefreshClick(Item); }); });
  connect(MenuSettingsMultiDrop, &QAction::triggered, this,
          [this] { RunHandler([this] { MenuSettingsMultiDropClick(); }); });
  connect(MenuRescan, &QAction::triggered, this,
          [this] { RunHandler([this] { MenuRescanClick(); }); });
  connect(MenuPortSelection, &QAction::triggered, this,
          [this] { RunHandler([this] { MenuPortSelectionClick(); }); });
  connect(About, &QAction::triggered, this, [this] { RunHandler([this] { AboutClick(); }); });
  connect(MenuExit, &QAction::triggered, this, &QWidget::close);

  // The stored value is in seconds. Its position in Seconds picks the menu item, so Seconds must
  // keep the order of AutoRefreshItems. Example: a stored 10 is found at index 2, which selects
  // MenuSettingsAutoRefreshSec10.
  const int AutoRefresh = RegistryTool->ReadInteger("Settings", "AutoRefresh", 0);
  const QList<QAction*> Items = AutoRefreshItems();
  const int Seconds[] = {0, 5, 10, 30};
  const auto Known = std::find(std::begin(Seconds), std::end(Seconds), AutoRefresh);
  if (Known != std::end(Seconds)) {
    QAction* Item = Items[static_cast<int>(Known - std::begin(Seconds))];
    RunHandler([this, Item] { MenuSettingsAutoRefreshClick(Item); });
  } else {
    // An unknown stored value: off, and the value is left as it is.
    for (QAction* Item : Items) Item->setChecked(Item == MenuSettingsAutoRefreshDisabled);
    FAutoRefreshDisabled = true;
  }

  const TIniFile IniFile(FIniFileName);
  // A value below 1, such as 0 or -2, is replaced by 3 after the notice.
  FNumberOfAttempts = IniFile.ReadInteger("Settings", "NumberOfAttempts", 3);
  if (FNumberOfAttempts < 1) {
    MessageDialog->ShowInfoWithCaption(
        QStringLiteral("\"NumberOfAttempts\" in Section \"Settings\" less than 1.\r"
                       "Default value 3 will be set."),
        QStringLiteral("Veltrano - Ini-File"));
    FNumberOfAttempts = 3;
  }
  FFilePrefix = IniFile.ReadString("Settings", "FilePrefix", QStringLiteral("HART-Dev"));
  // A prefix gets a separating space ("HART-Dev" becomes "HART-Dev "); an empty prefix stays
  // empty, so no lone space is added.
  if (!FFilePrefix.isEmpty()) FFilePrefix += ' ';
  // Only a stored 1 turns multidrop on; any other number reads as off.
  FMultidrop = RegistryTool->ReadInteger("Settings", "Multidrop", 0) == 1;
  MenuSettingsMultiDrop->setChecked(FMultidrop);
  const QString Domain = IniFile.ReadString("Talvor", "domain", QString());
  // These lines only show buttons, never hide them. The Direct Command button's visibility is also
  // read by Connect to set FOnlySupportedDevices.
  if (Domain == QLatin1String("dev")) ButtonDirectCMD->setVisible(true);
  if (Domain == QLatin1String("prod")) ButtonTestDevice->setVisible(true);
}

QList<QAction*> TFormMain::AutoRefreshItems() const {
  // The same order indexes the Seconds array in FormCreate and the Intervals array in
  // MenuSettingsAutoRefreshClick.
  return {MenuSettingsAutoRefreshDisabled, MenuSettingsAutoRefreshSec5,
          MenuSettingsAutoRefreshSec10, MenuSettingsAutoRefreshSec30};
}

void TFormMain::FreeGlobals() {
  delete RegistryTool;
  RegistryTool = nullptr;
  delete MessageDialog;
  MessageDialog = nullptr;
}

void TFormMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Only the first show schedules connecting; showing the window again later does not reconnect.
  if (FShown) return;
  FShown = true;
  // Connect after the window is on screen, once the event loop runs.
  // A window closed before then has nothing left to connect.
  QTimer::singleShot(0, this, [this] {
    if (!FClosed) RunHandler([this] { FormShow(); });
  });
}

void TFormMain::FormShow() {
  Connect();
  try {
    std::string Version;
    GetFileVersion(QCoreApplication::applicationFilePath().toStdString(), 3, Version);
    setWindowTitle(QApplication::applicationDisplayName() + QStringLiteral(" V") +
                   QString::fromStdString(Version));
    // The title that AdvTaskDialogZeroRetry gives its question box.
    FTaskDialogTitle = QApplication::applicationDisplayName();
    RestoreFormPosition(*this, "FormMain", 100, 150);
    if (FormDeviceStatus) {
      RestoreFormPosition(*FormDeviceStatus, "FormDeviceStatus", 110, 160);
      std::string Shown;
      // The default is "0", and only exactly "1" reopens the Device Status window.
      RegistryTool->ReadString("Forms", "FormDeviceStatus.Shown", Shown, "0");
      if (Shown == "1") ShowDeviceStatusWindow();
    }
  } catch (...) {
    // A stored position that is not a whole number skips the rest of the showing.
  }
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  // FormClose runs before the base class accepts the close.
  FormClose();
  QMainWindow::closeEvent(Event);
}

void TFormMain::FormClose() {
  // A further close request finds the worker released and the settings store freed.
  if (std::exchange(FClosed, true)) return;
  TimerRefresh->stop();
  if (ThreadVeltrano) {
    // Halts the worker where it stands; nothing of it runs against the windows afterwards.
    ThreadVeltrano->ClosePortAndFree();
    ThreadVeltrano = nullptr;
  }
  // A failed write is shown; the window closes all the same.
  RunHandler([this] {
    StoreFormPosition(*this, "FormMain");
    if (FormDeviceStatus) {
      StoreFormPosition(*FormDeviceStatus, "FormDeviceStatus");
      RegistryTool->WriteString("Forms", "FormDeviceStatus.Shown",
                                FormDeviceStatus->isVisible() ? "1" : "0");
    }
  });
  FreeGlobals();
}

// --- Connection ----------------------------------------------------------------------------------

int TFormMain::StoredComPort() const {
  std::string Stored;
  // With nothing stored, the default "-1" gives -1, which Connect treats as "no port chosen yet".
  RegistryTool->ReadString("Settings", "COM", Stored, "-1");
  return IntOfText(QString::fromStdString(Stored));
}

void TFormMain::EndProgram() {
  // The message loop stops when it next runs. Unlike quit(), exit() closes no window, so nothing
  // is stored.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TFormMain::Connect() {
  int Port = StoredComPort();
  // Example: a stored port 3 that is not available falls through to the chooser, with 0 as its
  // default. A chooser result of -1 ends the program.
  if (Port == -1 || !FormCOMPortChooser->IsPortAvailable(Port)) {
    try {
      Port = FormCOMPortChooser->ChooseComPort(kMaxComPort, 0);
    } catch (const std::exception& E) {
      MessageDialog->ShowError(std::string(E.what()) + "\r\rProgram will be terminated.");
      // EndProgram closes no window, so FormClose does not run. The worker and the globals are
      // released by the destructor instead.
      EndProgram();
      return;
    }
    if (Port == -1) {
      MessageDialog->ShowInfo(
          QStringLiteral("No COM port was selected.\r\rProgram will be terminated."));
      EndProgram();
      return;
    }
  }
  try {
    // If this constructor throws, ThreadVeltrano keeps its earlier value, which is null on the
    // first connect. MenuRescanClick then calls Connect again instead of rescanning.
    ThreadVeltrano = new TThreadVeltrano(
        false, [this] { ThreadTerminate(); }, [this] { ThreadException(); }, Port, FPortRetryPause);
    // Only checking of supported devices is switched off, and only while the Direct Command button
    // is shown (domain "dev").
    ThreadVeltrano->FComportHART->FOnlySupportedDevices = !ButtonDirectCMD->isVisibleTo(this);
    ThreadVeltrano->FComportHART->SetNumberOfAttempts(static_cast<unsigned>(FNumberOfAttempts));
    const QString Separator =
        TIniFile(FIniFileName).ReadString("Settings", "ConfigSeparator", QStringLiteral(";"));
    ThreadVeltrano->FConfigSeparator = Separator.toLatin1().toStdString();
    const int Passcode =
        TIniFile(FIniFileName).ReadInteger("Settings", "DefaultProtectionPasscode", 0);
    // Values outside 0..65535 become 0; for example, 70000 and -1 both give 0.
    ThreadVeltrano->FDefaultProtectionPasscode =
        static_cast<uint16_t>(Passcode >= 0 && Passcode <= 0xFFFF ? Passcode : 0);
    if (FMultidrop) {
      MenuRescan->setText(QStringLiteral("Life List"));
      // Once the showing has placed the window and set its caption, as the list fills above it.
      QTimer::singleShot(0, this, [this] {
        RunHandler([this] {
          if (ThreadVeltrano && !ShowLifeList()) ShowNoDeviceSelected();
        });
      });
    } else {
      PostSearch();
    }
  } catch (const EAlreadyOpen&) {
    MessageDialog->ShowError(QStringLiteral(
        "COM port is already open.\r\rBe sure that the port is available and press Device > "
        "Rescan."));
    // Save and the pages stay disabled here; this function does not enable them again.
    ButtonSave->setEnabled(false);
    PageControl->setEnabled(false);
  } catch (const std::exception& E) {
    MessageDialog->ShowError(std::string(E.what()));
  }
}

bool TFormMain::ShowLifeList() {
  // Only an accepted Life List marks a device as selected and starts a refresh; any other result
  // returns false.
  if (FormMultidropLifeList->exec() != QDialog::Accepted) return false;
  FormMultidropLifeList->FDeviceSelected = true;
  ButtonRefreshClick();
  return true;
}

// The Life List closed without a choice. A refresh that its close box left running reports its
// devices' status until it ends: the text is shown again then.
void TFormMain::ShowNoDeviceSelected() {
  const QString Text = QStringLiteral("No supported HART device selected. See Device > Life List");
  LMDStatusPanel1->setText(Text);
  // The text is saved in FStatusAfterJob while the list's refresh is still running, because that
  // refresh overwrites the status panel. JobEnded shows the saved text once the refresh ends.
  if (FormMultidropLifeList->Running()) FStatusAfterJob = Text;
}

void TFormMain::JobEnded() {
  // std::exchange empties the saved text as it is shown, so it appears once per job.
  if (!FStatusAfterJob.isEmpty()) LMDStatusPanel1->setText(std::exchange(FStatusAfterJob, {}));
}

void TFormMain::PostSearch() { ThreadVeltrano->PostJob(&TThreadVeltrano::JobSearchAndReadAll); }

void TFormMain::ThreadException() {
  // The message comes from the worker's FLastException, read on the window's side.
  MessageDialog->ShowError(ExceptionMessage(ThreadVeltrano->FLastException));
}

void TFormMain::ShowPortLost() {
  TimerRefresh->stop();
  TimerDiagnostics->stop();
  // Every page and the identity fields are cleared, the indicator returns to the button colour,
  // and Refresh is enabled so the user can retry.
  for (int Page = 0; Page < PageControl->count(); ++Page) ClearPage(Page);
  for (QLineEdit* Edit : {EditManufacturerID, EditDeviceCode, EditDeviceID, EditUniversalCmdRev,
                          EditDeviceRev, EditFirmwareRev, EditHardwareRev})
    Edit->clear();
  SetControlColor(LMDPanelStatusIndicator, clBtnFace);
  ButtonRefresh->setEnabled(true);
}

void TFormMain::MenuRescanClick() {
  if (!ThreadVeltrano) {
    Connect();
    return;
  }
  // Change marking is paused during the rescan. It comes back only when the Life List is closed
  // without a choice; otherwise the posted job's end switches it on.
  const bool WasTracking = std::exchange(FChangeTrackingActive, false);
  PageControl->setCurrentIndex(PageIdentification);
  if (FMultidrop) {
    // Closed without a choice, the Life List leaves no job whose end would switch marking on.
    if (!ShowLifeList()) FChangeTrackingActive = WasTracking;
  } else {
    ClearPage(PageIdentification);
    PostSearch();
  }
}

void TFormMain::MenuPortSelectionClick() {
  const int Current = StoredComPort();
  const int Chosen =
      FormCOMPortChooser->ChooseComPort(kMaxComPort, static_cast<uint16_t>(std::max(Current, 0)));
  if (Chosen == -1) return;
  // A running worker switches to the chosen port at once, and the choice is stored for the next
  // start. A cancelled chooser changes neither.
  if (ThreadVeltrano) ThreadVeltrano->SetComNumber(Chosen);
  RegistryTool->WriteString("Settings", "COM", std::to_string(Chosen));
}

void TFormMain::AboutClick() {
  TFormAbout AboutWindow(this);
  AboutWindow.exec();
}

void TFormMain::ShowDeviceStatusWindow() {
  FormDeviceStatus->show();
  FormDeviceStatus->raise();
  FormDeviceStatus->activateWindow();
}

void TFormMain::LMDStatusBarDblClick() { ShowDeviceStatusWindow(); }

// --- Identity hints ----------------------------------------------------------------------------

void TFormMain::EditManufacturerIDChange() {
  if (StartsText(EditManufacturerID->text().toStdString(), std::to_string(kTalvorManufacturerCode)))
    EditManufacturerID->setToolTip(QStringLiteral("Talvor GmbH"));
}

void TFormMain::EditDeviceCodeChange() {
  const QString Text = EditDeviceCode->text();
  // Only the start of the text is compared, so "1280" is treated like "128".
  if (Text.isEmpty())
    EditDeviceCode->setToolTip(QString());
  else if (Text.startsWith(QLatin1String("128")))
    EditDeviceCode->setToolTip(QStringLiteral("MALVEN"));
  else if (Text.startsWith(QLatin1String("129")))
    EditDeviceCode->setToolTip(QStringLiteral("PESTRAVO"));
}

// --- Status display ----------------------------------------------------------------------------

void TFormMain::ShowDeviceStatus(const TDeviceStatus& Status) {
  if (!ThreadVeltrano || !ThreadVeltrano->FComportHART) return;
  if (!Status.CommError) {
    std::string Text;
    ThreadVeltrano->FComportHART->ResponseCodeText(Status.Command, Text);
    // The response text is taken as Latin-1 bytes.
    LMDStatusPanel1->setText(QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
    // Only nonzero response codes are written to the log. Example: "Cmd: 3: <description> -> Code
    // 7: <text>".
    if (Status.ResponseCode != 0 && FormProtokoll)
      FormProtokoll->AddLine("Cmd: " + std::to_string(Status.Command) + ": " + Status.Description +
                             " -> Code " + std::to_string(Status.ResponseCode) + ": " + Text);
    if (Status.ResponseCode == 7) LabelUnplugWarning->hide();
  }
  // The indicator is coloured even after a communication error, with clGreen passed to
  // FieldDeviceStatusColor as the fallback.
  SetControlColor(LMDPanelStatusIndicator,
                  FieldDeviceStatusColor(Status.FieldDeviceStatus, clGreen));
  if (FormDeviceStatus) FormDeviceStatus->SetStatus(Status);
}

uint8_t TFormMain::AdvTaskDialogZeroRetry(const QString& Content) {
  QMessageBox Box(QMessageBox::Question, FTaskDialogTitle, Content, QMessageBox::NoButton, this);
  Box.setObjectName(QStringLiteral("AdvTaskDialogZeroRetry"));
  QAbstractButton* Rescan = Box.addButton(QStringLiteral("&Rescan 0"), QMessageBox::AcceptRole);
  QAbstractButton* Scan = Box.addButton(QStringLiteral("&Scan 1 - 15"), QMessageBox::AcceptRole);
  Box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
  Box.exec();
  // Returns 1 for Rescan 0 and 2 for Scan 1 - 15. Cancel, or closing the box, returns 0.
  if (Box.clickedButton() == Rescan) return 1;
  if (Box.clickedButton() == Scan) return 2;
  return 0;
}

void TFormMain::MenuSettingsMultiDropClick() {
  // The action has already toggled itself when this runs. The new mode takes effect at the next
  // Connect or Rescan; the running worker is not restarted.
  FMultidrop = MenuSettingsMultiDrop->isChecked();
  RegistryTool->WriteInteger("Settings", "Multidrop", FMultidrop ? 1 : 0);
  MenuRescan->setText(FMultidrop ? QStringLiteral("Life List") : QStringLiteral("Rescan"));
}

void TFormMain::MenuSettingsAutoRefreshClick(QAction* Item) {
  const QList<QAction*> Items = AutoRefreshItems();
  for (QAction* Each : Items) Each->setChecked(Each == Item);
  const int Intervals[] = {0, 5000, 10000, 30000};
  // The item's position picks its interval. Example: MenuSettingsAutoRefreshSec30 is at index 3,
  // which gives 30000 ms, and 30 is stored.
  TimerRefresh->setInterval(Intervals[Items.indexOf(Item)]);
  if (Item == MenuSettingsAutoRefreshDisabled)
    TimerRefresh->stop();
  else
    TimerRefresh->start();
  // The flag follows the timer's actual state rather than the item chosen.
  FAutoRefreshDisabled = !TimerRefresh->isActive();
  // The interval is stored in seconds, so Disabled stores 0, which FormCreate maps back to the
  // Disabled item.
  RegistryTool->WriteInteger("Settings", "AutoRefresh", TimerRefresh->interval() / 1000);
}
