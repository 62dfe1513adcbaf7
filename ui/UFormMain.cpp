#include "ui/UFormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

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
const int kStatusBarHeight = 20;
const char* const kRegistryPath = "\\Software\\Talvor\\Veltrano";

int IntOfText(const QString& Text) {
  bool Ok = false;
  const int Value = Text.trimmed().toInt(&Ok);
  if (!Ok)
    throw EConvertError("'" + Text.toLatin1().toStdString() + "' is not a valid integer value");
  return Value;
}

bool IsOneOf(const QObject* Control, std::initializer_list<const QObject*> Controls) {
  return std::find(Controls.begin(), Controls.end(), Control) != Controls.end();
}
}  // namespace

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
  centralWidget()->setFixedSize(485, 354 - kStatusBarHeight);
  CreateStatusBar();
  TimerRefresh = new QTimer(this);
  TimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
  TimerRefresh->setInterval(5000);
  TimerDiagnostics = new QTimer(this);
  TimerDiagnostics->setObjectName(QStringLiteral("TimerDiagnostics"));
  TimerDiagnostics->setInterval(2000);
  WireChangeHandlers();
  ConnectDispatch();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  FormCreate();
}

TFormMain::~TFormMain() {
  // Destroyed without closing (the program ended from Connect): the same release as closing.
  if (ThreadVeltrano) {
    ThreadVeltrano->ClosePortAndFree();
    ThreadVeltrano = nullptr;
  }
  FreeGlobals();
  if (::FormMain == this) ::FormMain = nullptr;
}

void TFormMain::CreateStatusBar() {
  LMDStatusPanel0 = new QWidget(LMDStatusBar);
  LMDStatusPanel0->setObjectName(QStringLiteral("LMDStatusPanel0"));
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
  RegistryTool = new TRegistryTool(kRegistryPath);
  MessageDialog = new TMessageDialog();
  MessageDialog->SetCaption(QApplication::applicationDisplayName());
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

  const int AutoRefresh = RegistryTool->ReadInteger("Settings", "AutoRefresh", 0);
  const QList<QAction*> Items = AutoRefreshItems();
  const int Seconds[] = {0, 5, 10, 30};
  const auto Known = std::find(std::begin(Seconds), std::end(Seconds), AutoRefresh);
  if (Known != std::end(Seconds)) {
    MenuSettingsAutoRefreshClick(Items[static_cast<int>(Known - std::begin(Seconds))]);
  } else {
    // An unknown stored value: off, and the value is left as it is.
    for (QAction* Item : Items) Item->setChecked(Item == MenuSettingsAutoRefreshDisabled);
    FAutoRefreshDisabled = true;
  }

  const TIniFile IniFile(FIniFileName);
  FNumberOfAttempts = IniFile.ReadInteger("Settings", "NumberOfAttempts", 3);
  if (FNumberOfAttempts < 1) {
    MessageDialog->ShowInfoWithCaption(
        QStringLiteral("\"NumberOfAttempts\" in Section \"Settings\" less than 1.\r"
                       "Default value 3 will be set."),
        QStringLiteral("Veltrano - Ini-File"));
    FNumberOfAttempts = 3;
  }
  FFilePrefix = IniFile.ReadString("Settings", "FilePrefix", QStringLiteral("HART-Dev"));
  if (!FFilePrefix.isEmpty()) FFilePrefix += ' ';
  FMultidrop = RegistryTool->ReadInteger("Settings", "Multidrop", 0) == 1;
  MenuSettingsMultiDrop->setChecked(FMultidrop);
  const QString Domain = IniFile.ReadString("Talvor", "domain", QString());
  if (Domain == QLatin1String("dev")) ButtonDirectCMD->setVisible(true);
  if (Domain == QLatin1String("prod")) ButtonTestDevice->setVisible(true);
}

QList<QAction*> TFormMain::AutoRefreshItems() const {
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
  if (FShown) return;
  FShown = true;
  // Connect after the window is on screen, once the event loop runs.
  QTimer::singleShot(0, this, [this] { RunHandler([this] { FormShow(); }); });
}

void TFormMain::FormShow() {
  Connect();
  try {
    std::string Version;
    GetFileVersion(QCoreApplication::applicationFilePath().toStdString(), 3, Version);
    setWindowTitle(QApplication::applicationDisplayName() + QStringLiteral(" V") +
                   QString::fromStdString(Version));
    FTaskDialogTitle = QApplication::applicationDisplayName();
    RestoreFormPosition(*this, "FormMain", 100, 150);
    if (FormDeviceStatus) {
      RestoreFormPosition(*FormDeviceStatus, "FormDeviceStatus", 110, 160);
      std::string Shown;
      RegistryTool->ReadString("Forms", "FormDeviceStatus.Shown", Shown, "0");
      if (Shown == "1") ShowDeviceStatusWindow();
    }
  } catch (...) {
    // A stored position that is not a whole number skips the rest of the showing.
  }
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  FormClose();
  QMainWindow::closeEvent(Event);
}

void TFormMain::FormClose() {
  TimerRefresh->stop();
  if (ThreadVeltrano) {
    // Halts the worker where it stands; nothing of it runs against the windows afterwards.
    ThreadVeltrano->ClosePortAndFree();
    ThreadVeltrano = nullptr;
  }
  StoreFormPosition(*this, "FormMain");
  if (FormDeviceStatus) {
    StoreFormPosition(*FormDeviceStatus, "FormDeviceStatus");
    RegistryTool->WriteString("Forms", "FormDeviceStatus.Shown",
                              FormDeviceStatus->isVisible() ? "1" : "0");
  }
  FreeGlobals();
}

// --- Connection ----------------------------------------------------------------------------------

int TFormMain::StoredComPort() const {
  std::string Stored;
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
  if (Port == -1 || !FormCOMPortChooser->IsPortAvailable(Port)) {
    try {
      Port = FormCOMPortChooser->ChooseComPort(kMaxComPort, 0);
    } catch (const std::exception& E) {
      MessageDialog->ShowError(std::string(E.what()) + "\r\rProgram will be terminated.");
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
    ThreadVeltrano = new TThreadVeltrano(
        false, [this] { ThreadTerminate(); }, [this] { ThreadException(); }, Port, FPortRetryPause);
    ThreadVeltrano->FComportHART->FOnlySupportedDevices = !ButtonDirectCMD->isVisibleTo(this);
    ThreadVeltrano->FComportHART->SetNumberOfAttempts(static_cast<unsigned>(FNumberOfAttempts));
    const QString Separator =
        TIniFile(FIniFileName).ReadString("Settings", "ConfigSeparator", QStringLiteral(";"));
    ThreadVeltrano->FConfigSeparator = Separator.toLatin1().toStdString();
    if (FMultidrop) {
      MenuRescan->setText(QStringLiteral("Life List"));
      if (!ShowLifeList())
        LMDStatusPanel1->setText(
            QStringLiteral("No supported HART device selected. See Device > Life List"));
    } else {
      PostSearch();
    }
  } catch (const EAlreadyOpen&) {
    MessageDialog->ShowError(QStringLiteral(
        "COM port is already open.\r\rBe sure that the port is available and press Device > "
        "Rescan."));
    ButtonSave->setEnabled(false);
    PageControl->setEnabled(false);
  } catch (const std::exception& E) {
    MessageDialog->ShowError(std::string(E.what()));
  }
}

bool TFormMain::ShowLifeList() {
  if (FormMultidropLifeList->exec() != QDialog::Accepted) return false;
  FormMultidropLifeList->FDeviceSelected = true;
  ButtonRefreshClick();
  return true;
}

void TFormMain::PostSearch() {
  TThreadVeltrano* Worker = ThreadVeltrano;
  Worker->FJob = [Worker] { Worker->JobSearchAndReadAll(); };
  Worker->Resume();
}

void TFormMain::ThreadException() {
  MessageDialog->ShowError(ExceptionMessage(ThreadVeltrano->FLastException));
}

void TFormMain::MenuRescanClick() {
  if (!ThreadVeltrano) {
    Connect();
    return;
  }
  FChangeTrackingActive = false;
  PageControl->setCurrentIndex(PageIdentification);
  if (FMultidrop) {
    ShowLifeList();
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

// --- Change marking ----------------------------------------------------------------------------

float TFormMain::FloatOfText(const QString& Text) const {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool Ok = false;
  const double Value = Locale.toDouble(Text.trimmed(), &Ok);
  if (!Ok)
    throw EConvertError("'" + Text.toLatin1().toStdString() +
                        "' is not a valid floating point value");
  return static_cast<float>(Value);
}

void TFormMain::ComboBoxChange(QWidget* Sender) {
  RunHandler([&] { CheckModified(Sender); });
}

void TFormMain::CheckBoxClick(QWidget* Sender) {
  RunHandler([&] { CheckModified(Sender); });
}

void TFormMain::EditOnChange(QWidget* Sender) {
  if (ButtonRefresh->isEnabled()) RunHandler([&] { CheckModified(Sender); });
}

void TFormMain::CheckModified(QWidget* Control) {
  if (!FChangeTrackingActive) return;
  const int FirmwareRevision = IntOfText(EditFirmwareRev->text());
  const auto Combo = [&](int Last) {
    MarkComboModified(Control, Last, static_cast<QComboBox*>(Control)->currentIndex());
  };
  const auto Check = [&](bool Last) {
    MarkCheckBoxModified(Control, Last, static_cast<QCheckBox*>(Control)->isChecked());
  };
  const auto Text = [&](const QString& Last) {
    MarkTextModified(Control, Last, static_cast<QLineEdit*>(Control)->text());
  };
  const auto Float = [&](float Last) {
    const QString Current = static_cast<QLineEdit*>(Control)->text();
    const float New = (Current.isEmpty() || Current == "-") ? 0.0f : FloatOfText(Current);
    MarkFloatModified(Control, New, Last);
  };

  if (Control == ComboBoxPollingAddress)
    Combo(FLastPollingAddress);
  else if (Control == ComboBoxPVAlarmSelection)
    Combo(FLastAlarmSelection);
  else if (Control == ComboBoxDynDevPV)
    Combo(FLastDynamicVariable[0]);
  else if (Control == ComboBoxDynDevSV)
    Combo(FLastDynamicVariable[1]);
  else if (Control == ComboBoxDynDevTV)
    Combo(FLastDynamicVariable[2]);
  else if (Control == ComboBoxDynDevQV)
    Combo(FLastDynamicVariable[3]);
  else if (Control == ComboBoxDV0Unit) {
    if (GroupBoxDV0->isVisibleTo(this)) Combo(FLastDVUnit[0]);
  } else if (Control == ComboBoxDV1Unit) {
    if (GroupBoxDV1->isVisibleTo(this)) Combo(FLastDVUnit[1]);
  } else if (Control == ComboBoxDV2Unit) {
    if (GroupBoxDV2->isVisibleTo(this)) Combo(FLastDVUnit[2]);
  } else if (Control == ComboBoxDV3Unit) {
    if (GroupBoxDV3->isVisibleTo(this)) Combo(FLastDVUnit[3]);
  } else if (Control == CheckBoxLoopCurrentMode)
    Check(FLastLoopCurrentMode);
  else if (Control == CheckBoxProtectionMode)
    Check(FLastProtectionMode);
  else if (Control == EditTag)
    Text(FLastTag);
  else if (Control == EditLongTag)
    Text(FLastLongTag);
  else if (Control == EditDescriptor)
    Text(FLastDescriptor);
  else if (Control == EditMessage)
    Text(FLastMessage);
  else if (Control == EditDate)
    Text(FLastDate);
  else if (Control == EditFinalAssemblyNo)
    Text(FLastFinalAssemblyNo);
  else if (IsOneOf(Control, {MaskEditOldPasscode, MaskEditNewPasscode1, MaskEditNewPasscode2}))
    Text(QString());
  else if (Control == EditPVUpperRangeValue)
    Float(FLastPVUpperRange);
  else if (Control == EditPVLowerRangeValue)
    Float(FLastPVLowerRange);
  else if (Control == EditDV0Offset) {
    if (GroupBoxDV0->isVisibleTo(this)) Float(FLastDVOffset[0]);
  } else if (Control == EditDV0Damping) {
    if (GroupBoxDV0->isVisibleTo(this)) Float(FLastDVDamping[0]);
  } else if (Control == EditDV1Offset) {
    if (GroupBoxDV1->isVisibleTo(this)) Float(FLastDVOffset[1]);
  } else if (Control == EditDV1Damping) {
    if (GroupBoxDV1->isVisibleTo(this)) Float(FLastDVDamping[1]);
  } else if (IsOneOf(Control, {CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3})) {
    if (FirmwareRevision >= 3) {
      const int Index = Control == CheckBoxEnableDV1 ? 0 : Control == CheckBoxEnableDV2 ? 1 : 2;
      Check(FLastEnableDV[Index]);
      if (Control == CheckBoxEnableDV1) {
        CheckBoxEnableDV3->setEnabled(CheckBoxEnableDV1->isChecked());
        if (!CheckBoxEnableDV1->isChecked()) CheckBoxEnableDV3->setChecked(false);
      }
    }
  }
  ButtonSave->setEnabled(IsAnyModified());
}

void TFormMain::MarkTextModified(QWidget* Control, const QString& Old, const QString& New) {
  if (!qobject_cast<QLineEdit*>(Control) || qobject_cast<TAdvEdit*>(Control)) return;
  SetControlColor(Control, Old != New ? clModified : clWhite);
}

void TFormMain::MarkCheckBoxModified(QWidget* Control, bool Old, bool New) {
  if (!qobject_cast<QCheckBox*>(Control)) return;
  SetControlColor(Control, Old != New ? clModified : clBtnFace);
}

void TFormMain::MarkComboModified(QWidget* Control, int Old, int New) {
  if (!qobject_cast<QComboBox*>(Control)) return;
  SetControlColor(Control, Old != New ? clModified : clWhite);
}

void TFormMain::MarkFloatModified(QWidget* Control, float New, float Old) {
  if (!qobject_cast<TLMDEdit*>(Control) && !qobject_cast<TPBEdit*>(Control)) return;
  SetControlColor(Control, New != Old ? clModified : clWhite);
}

void TFormMain::AcceptControl(QWidget* Control) {
  if (qobject_cast<QCheckBox*>(Control))
    SetControlColor(Control, clBtnFace);
  else if (qobject_cast<QComboBox*>(Control) ||
           (qobject_cast<QLineEdit*>(Control) && !qobject_cast<TMaskEdit*>(Control) &&
            !qobject_cast<TAdvEdit*>(Control)))
    SetControlColor(Control, clWhite);

  const auto Index = [&] {
    return static_cast<uint16_t>(static_cast<QComboBox*>(Control)->currentIndex());
  };
  const auto Checked = [&] { return static_cast<QCheckBox*>(Control)->isChecked(); };
  const auto Text = [&] { return static_cast<QLineEdit*>(Control)->text(); };
  const auto Float = [&] { return FloatOfText(Text()); };

  if (Control == ComboBoxPollingAddress)
    FLastPollingAddress = Index();
  else if (Control == ComboBoxPVAlarmSelection)
    FLastAlarmSelection = Index();
  else if (Control == ComboBoxDV0Unit)
    FLastDVUnit[0] = Index();
  else if (Control == ComboBoxDV1Unit)
    FLastDVUnit[1] = Index();
  else if (Control == ComboBoxDV2Unit)
    FLastDVUnit[2] = Index();
  else if (Control == ComboBoxDV3Unit)
    FLastDVUnit[3] = Index();
  else if (Control == ComboBoxDynDevPV)
    FLastDynamicVariable[0] = Index();
  else if (Control == ComboBoxDynDevSV)
    FLastDynamicVariable[1] = Index();
  else if (Control == ComboBoxDynDevTV)
    FLastDynamicVariable[2] = Index();
  else if (Control == ComboBoxDynDevQV)
    FLastDynamicVariable[3] = Index();
  else if (Control == CheckBoxLoopCurrentMode)
    FLastLoopCurrentMode = Checked();
  else if (Control == CheckBoxProtectionMode)
    FLastProtectionMode = Checked();
  else if (Control == CheckBoxEnableDV1)
    FLastEnableDV[0] = Checked();
  else if (Control == CheckBoxEnableDV2)
    FLastEnableDV[1] = Checked();
  else if (Control == CheckBoxEnableDV3)
    FLastEnableDV[2] = Checked();
  else if (Control == EditTag)
    FLastTag = Text();
  else if (Control == EditLongTag)
    FLastLongTag = Text();
  else if (Control == EditDescriptor)
    FLastDescriptor = Text();
  else if (Control == EditMessage)
    FLastMessage = Text();
  else if (Control == EditDate)
    FLastDate = Text();
  else if (Control == EditFinalAssemblyNo)
    FLastFinalAssemblyNo = Text();
  else if (Control == EditPVUpperRangeValue) {
    if (Text() != "NaN") FLastPVUpperRange = Float();
  } else if (Control == EditPVLowerRangeValue) {
    if (Text() != "NaN") FLastPVLowerRange = Float();
  } else if (Control == EditDV0Offset)
    FLastDVOffset[0] = Float();
  else if (Control == EditDV1Offset)
    FLastDVOffset[1] = Float();
  else if (Control == EditDV0Damping)
    FLastDVDamping[0] = Float();
  else if (Control == EditDV1Damping)
    FLastDVDamping[1] = Float();
  CheckModified(Control);
}

QList<QWidget*> TFormMain::PageFields(int PageIndex, bool ForMarks) const {
  switch (PageIndex) {
    case PageIdentification:
      return {ComboBoxPollingAddress,
              CheckBoxLoopCurrentMode,
              EditTag,
              EditLongTag,
              EditDescriptor,
              EditMessage,
              EditDate,
              EditFinalAssemblyNo};
    case PageAnalogOutput:
      return {ComboBoxPVAlarmSelection, EditPVUpperRangeValue, EditPVLowerRangeValue};
    case PageDeviceVariables:
      return {ComboBoxDV0Unit,  EditDV0Offset,    EditDV0Damping,   ComboBoxDV1Unit,
              EditDV1Offset,    EditDV1Damping,   ComboBoxDV2Unit,  ComboBoxDV3Unit,
              ComboBoxDynDevPV, ComboBoxDynDevSV, ComboBoxDynDevTV, ComboBoxDynDevQV};
    case PageOthers:
      if (ForMarks)
        return {MaskEditOldPasscode,    MaskEditNewPasscode1, MaskEditNewPasscode2,
                CheckBoxProtectionMode, CheckBoxEnableDV1,    CheckBoxEnableDV2,
                CheckBoxEnableDV3};
      return {CheckBoxProtectionMode, CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3};
    default:
      return {};
  }
}

void TFormMain::AcceptPage() {
  for (QWidget* Control : PageFields(PageControl->currentIndex(), false)) AcceptControl(Control);
}

bool TFormMain::IsAnyModified() const {
  for (const QWidget* Control : PageFields(PageControl->currentIndex(), true))
    if (ControlColor(Control) == clModified) return true;
  return false;
}

// --- Page clearing -------------------------------------------------------------------------------

void TFormMain::ClearPage(int PageIndex) {
  const auto Empty = [](QWidget* Control, bool White) {
    if (auto* Edit = qobject_cast<QLineEdit*>(Control)) Edit->clear();
    if (auto* Label = qobject_cast<QLabel*>(Control)) Label->clear();
    if (White) SetControlColor(Control, clWhite);
  };
  const auto Uncheck = [](QCheckBox* Box) {
    Box->setChecked(false);
    SetControlColor(Box, clBtnFace);
  };
  switch (PageIndex) {
    case PageIdentification:
      for (QWidget* Edit :
           {static_cast<QWidget*>(EditTag), static_cast<QWidget*>(EditLongTag),
            static_cast<QWidget*>(EditDescriptor), static_cast<QWidget*>(EditMessage),
            static_cast<QWidget*>(EditDate), static_cast<QWidget*>(EditFinalAssemblyNo)})
        Empty(Edit, true);
      ComboBoxPollingAddress->setCurrentIndex(0);
      SetControlColor(ComboBoxPollingAddress, clWhite);
      Uncheck(CheckBoxLoopCurrentMode);
      break;
    case PageAnalogOutput:
      for (QWidget* Control :
           {static_cast<QWidget*>(EditPrimaryVariableValue),
            static_cast<QWidget*>(LabelPrimaryVariableUnit), static_cast<QWidget*>(EditLoopCurrent),
            static_cast<QWidget*>(EditPercentOfRange), static_cast<QWidget*>(EditPVUpperRangeValue),
            static_cast<QWidget*>(LabelPVUpperRangeUnit),
            static_cast<QWidget*>(EditPVLowerRangeValue),
            static_cast<QWidget*>(LabelPVLowerRangeUnit)})
        Empty(Control, false);
      ComboBoxPVAlarmSelection->setCurrentIndex(0);
      SetControlColor(ComboBoxPVAlarmSelection, clWhite);
      break;
    case PageDeviceVariables:
      for (QLineEdit* Edit : {EditDV0Value, EditDV1Value, EditDV2Value, EditDV3Value})
        Edit->clear();
      for (QComboBox* Combo :
           {ComboBoxDynDevPV, ComboBoxDynDevSV, ComboBoxDynDevTV, ComboBoxDynDevQV})
        Combo->clear();
      for (QComboBox* Combo : {ComboBoxDV0Unit, ComboBoxDV1Unit, ComboBoxDV3Unit})
        Combo->setCurrentIndex(4);
      ComboBoxDV2Unit->setCurrentIndex(0);
      for (QLineEdit* Edit : {EditDV0Offset, EditDV0Damping, EditDV1Offset, EditDV1Damping})
        Edit->setText(QStringLiteral("0"));
      break;
    case PageOthers:
      for (QWidget* Edit : {MaskEditOldPasscode, MaskEditNewPasscode1, MaskEditNewPasscode2})
        Empty(Edit, true);
      MaskEditPasswcodeProtectionCode->clear();
      EditConfigurationChangeCounter->clear();
      Uncheck(CheckBoxProtectionMode);
      CheckBoxEnableDV0->setEnabled(false);
      CheckBoxEnableDV0->setChecked(true);
      for (QCheckBox* Box : {CheckBoxEnableDV1, CheckBoxEnableDV2, CheckBoxEnableDV3}) {
        Box->setEnabled(false);
        Uncheck(Box);
      }
      break;
    case PageDiagnostics:
      for (QWidget* Control :
           {static_cast<QWidget*>(AdvEditFirmwareVersion), static_cast<QWidget*>(AdvEditStartLevel),
            static_cast<QWidget*>(AdvEditDampingLength),
            static_cast<QWidget*>(AdvEditPulseDuration), static_cast<QWidget*>(AdvEditPulseHeight),
            static_cast<QWidget*>(AdvEditHeadTemp), static_cast<QWidget*>(AdvEditTubeTemp),
            static_cast<QWidget*>(EditDV0ValueDiagnostic),
            static_cast<QWidget*>(EditDV1ValueDiagnostic),
            static_cast<QWidget*>(EditDV3ValueDiagnostic),
            static_cast<QWidget*>(LabelDV0UnitDiagnostics),
            static_cast<QWidget*>(LabelDV1UnitDiagnostics),
            static_cast<QWidget*>(LabelDV3UnitDiagnostics)})
        Empty(Control, false);
      AdvProgressBarQualityQuotient->setValue(50);
      for (QWidget* Control : {static_cast<QWidget*>(LabelDV0Diagnostics),
                               static_cast<QWidget*>(EditDV0ValueDiagnostic),
                               static_cast<QWidget*>(LabelDV0UnitDiagnostics)})
        Control->setVisible(true);
      break;
    default:
      break;
  }
}

// --- Key filters -------------------------------------------------------------------------------

void TFormMain::EditKeyPressPackedAscii(char& Key) {
  if (Key >= 'a' && Key <= 'z') Key = static_cast<char>(Key - 'a' + 'A');
  const auto Code = static_cast<unsigned char>(Key);
  if (!(Code == 8 || (Code >= 0x20 && Code <= 0x5F && Code != 0x27))) Key = 0;
}

void TFormMain::EditKeyPressLatin(char& Key) {
  const auto Code = static_cast<unsigned char>(Key);
  if (!(Code == 8 || (Code >= 0x20 && Code <= 0x7E) || Code >= 0xA0)) Key = 0;
}

void TFormMain::EditKeyPressIntPositiv(char& Key) {
  if (!(Key == 8 || (Key >= '0' && Key <= '9'))) Key = 0;
}

void TFormMain::EditKeyPressFloat(char& Key) {
  if (!FloatKeyChars.count(Key)) Key = 0;
}

bool TFormMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const auto Filter = FKeyFilters.constFind(Watched);
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Filter != FKeyFilters.constEnd() && Key->text().size() == 1) {
      const QChar Typed = Key->text().front();
      char Char = Typed.unicode() <= 0xFF ? static_cast<char>(Typed.unicode()) : 0;
      if (Char != 0) (*Filter)(Char);
      if (Char == 0) return true;  // dropped
      if (static_cast<unsigned char>(Char) != Typed.unicode()) {
        // The filter replaced the character: type the replacement instead.
        QKeyEvent Replaced(QEvent::KeyPress, Key->key(), Key->modifiers(),
                           QString(QChar(static_cast<unsigned char>(Char))));
        static_cast<QLineEdit*>(Watched)->event(&Replaced);
        return true;
      }
    }
  } else if (Event->type() == QEvent::MouseButtonDblClick &&
             (Watched == LMDStatusBar || Watched == LMDStatusPanel0 ||
              Watched == LMDPanelStatusIndicator || Watched == LMDStatusPanel1)) {
    RunHandler([this] { LMDStatusBarDblClick(); });
    return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// --- Identity hints ----------------------------------------------------------------------------

void TFormMain::EditManufacturerIDChange() {
  if (StartsText(EditManufacturerID->text().toStdString(), std::to_string(kTalvorManufacturerCode)))
    EditManufacturerID->setToolTip(QStringLiteral("Talvor GmbH"));
}

void TFormMain::EditDeviceCodeChange() {
  const QString Text = EditDeviceCode->text();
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
    LMDStatusPanel1->setText(QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
    if (Status.ResponseCode != 0 && FormProtokoll)
      FormProtokoll->AddLine("Cmd: " + std::to_string(Status.Command) + ": " + Status.Description +
                             " -> Code " + std::to_string(Status.ResponseCode) + ": " + Text);
    if (Status.ResponseCode == 7) LabelUnplugWarning->hide();
  }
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
  if (Box.clickedButton() == Rescan) return 1;
  if (Box.clickedButton() == Scan) return 2;
  return 0;
}

void TFormMain::MenuSettingsMultiDropClick() {
  FMultidrop = MenuSettingsMultiDrop->isChecked();
  RegistryTool->WriteInteger("Settings", "Multidrop", FMultidrop ? 1 : 0);
  MenuRescan->setText(FMultidrop ? QStringLiteral("Life List") : QStringLiteral("Rescan"));
}

void TFormMain::MenuSettingsAutoRefreshClick(QAction* Item) {
  const QList<QAction*> Items = AutoRefreshItems();
  for (QAction* Each : Items) Each->setChecked(Each == Item);
  const int Intervals[] = {0, 5000, 10000, 30000};
  TimerRefresh->setInterval(Intervals[Items.indexOf(Item)]);
  if (Item == MenuSettingsAutoRefreshDisabled)
    TimerRefresh->stop();
  else
    TimerRefresh->start();
  FAutoRefreshDisabled = !TimerRefresh->isActive();
  RegistryTool->WriteInteger("Settings", "AutoRefresh", TimerRefresh->interval() / 1000);
}
