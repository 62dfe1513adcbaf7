// The main window's job dispatch: which control or timer posts which job of the worker, under
// which conditions, and what the window does before posting.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabBar>
#include <utility>

#include "ui/UApplication.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormDirectCommand.h"
#include "ui/UFormLoopTest.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "ui/UMessageDialog.h"
#include "ui/URegistryTool.h"
#include "worker/UThreadVeltrano.h"

namespace {

using TJobMethod = void (TThreadVeltrano::*)();  // a job: a method of the worker

// What Refresh and Save post per page; a null entry posts nothing (a tab without that job).
struct TPageJobs {
  // The job that Refresh posts for this page; null posts nothing.
  TJobMethod Read;
  // The job that Save posts for this page; null posts nothing.
  TJobMethod Write;
};
// Indexed by the PageControl page index, so the six entries must stay in the order of the enum
// from PageIdentification to PageDiagnostics.
const TPageJobs kPageJobs[] = {
    {&TThreadVeltrano::JobIdentifyAndReadAll, &TThreadVeltrano::JobWriteIdentificationTab},
    {&TThreadVeltrano::JobReadAnalogOutputTab, &TThreadVeltrano::JobWriteAnalogOutputTab},
    {&TThreadVeltrano::JobReadDeviceVariablesTab, &TThreadVeltrano::JobWriteDeviceVariablesTab},
    {nullptr, nullptr},  // Maintenance: no read or write job
    {&TThreadVeltrano::JobReadOthersTab, &TThreadVeltrano::JobWriteOthersTab},
    {nullptr, nullptr},  // Diagnostics: its read is posted by Refresh itself
};

// The other jobs the window posts; null until the worker has them.
const TJobMethod kJobReadDiagnosticsTab = &TThreadVeltrano::JobReadDiagnosticsTab;
// Each job below is posted by exactly one button, timer or menu handler further down.
const TJobMethod kJobRefreshAnalogOutput = &TThreadVeltrano::JobRefreshAnalogOutput;
const TJobMethod kJobRefreshDeviceVariables = &TThreadVeltrano::JobRefreshDeviceVariables;
const TJobMethod kJobRefreshDiagnostics = &TThreadVeltrano::JobRefreshDiagnostics;
const TJobMethod kJobSetFloaterPVUpperRange = &TThreadVeltrano::JobSetFloaterPVUpperRange;
const TJobMethod kJobSetFloaterPVLowerRange = &TThreadVeltrano::JobSetFloaterPVLowerRange;
const TJobMethod kJobResetConfigurationChangedFlag =
    &TThreadVeltrano::JobResetConfigurationChangedFlag;
const TJobMethod kJobDATrim = &TThreadVeltrano::JobDATrim;
const TJobMethod kJobRestoreFactoryDefaults = &TThreadVeltrano::JobRestoreFactoryDefaults;
const TJobMethod kJobSaveConfiguration = &TThreadVeltrano::JobSaveConfiguration;
const TJobMethod kJobTestDevice = &TThreadVeltrano::JobTestDevice;
const TJobMethod kJobLoadConfiguration = &TThreadVeltrano::JobLoadConfiguration;

// Qt's name-filter syntax: ";;" separates the choices, and the first, the .csv filter, is
// preselected.
const char kFileFilter[] = "Configuration (*.csv);;Textfile (*.txt);;All Files (*)";
// Shown by both file menus when no worker exists yet.
const char kNoDevice[] = "No HART device was found. Rescan and try again.";

// Stores the job and resumes the worker; the caller has made sure the worker is idle. False when
// there is no job to post.
bool Post(TJobMethod Job) {
  // Returning false lets ButtonRefreshClick tell that nothing was posted and restore change
  // tracking.
  if (!Job) return false;
  ThreadVeltrano->PostJob(Job);
  return true;
}

// Idle means the worker exists and is suspended, which is the state Post requires.
bool WorkerIdle() { return ThreadVeltrano && ThreadVeltrano->Suspended(); }

// Turns the "\r" line breaks of the message texts into "\n" for Qt: "\r\n" is replaced first so it
// gives one break, not two. For example, "a\r\rb" becomes "a\n\nb".
QString Shown(const char* Text) {
  return QString::fromLatin1(Text)
      .replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace('\r', '\n');
}

// The confirmation boxes: a warning with Yes and No; only Yes proceeds.
bool Confirmed(QWidget* Parent, const char* Text) {
  // The box title is the application's display name, unlike the restore-defaults box, which uses
  // FTaskDialogTitle.
  QMessageBox Box(QMessageBox::Warning, QApplication::applicationDisplayName(), Shown(Text),
                  QMessageBox::Yes | QMessageBox::No, Parent);
  // The object name makes the box findable with findChild.
  Box.setObjectName(QStringLiteral("ConfirmDialog"));
  return Box.exec() == QMessageBox::Yes;
}

// The folder part of a stored file name, up to and including its last separator; the user's home
// folder when none is stored or it is gone (the dialog would open in the working folder, often
// the file-system root).
QString FolderOf(const std::string& FileName) {
  // Only '/' counts as a separator. For "/home/u/cfg/a.csv" the folder is "/home/u/cfg/". A name
  // with no '/' gives lastIndexOf -1, so left(0) is empty and the home folder is used.
  const QString Name = QString::fromLocal8Bit(FileName.c_str());
  const QString Folder = Name.left(Name.lastIndexOf('/') + 1);
  return !Folder.isEmpty() && QDir(Folder).exists() ? Folder : QDir::homePath();
}

std::string StoredFileName(const char* Name) {
  std::string Value;
  // The value comes from section "Forms". An empty default means that nothing stored falls back to
  // the home folder in FolderOf.
  RegistryTool->ReadString("Forms", Name, Value, "");
  return Value;
}

// The moment in a proposed file name: date as yyyymmdd, a blank and the time without colons
// (left out at exactly midnight).
QString MomentText(const QDateTime& Now) {
  // For a time of 14:07:09 the text is the eight-digit date, a blank, then "140709". At 00:00:00
  // only the date is used.
  QString Text = Now.date().toString(QStringLiteral("yyyyMMdd"));
  if (Now.time() != QTime(0, 0)) Text += ' ' + Now.time().toString(QStringLiteral("HHmmss"));
  return Text;
}

// Tab changes that the user makes; programmatic ones (file menus, factory defaults, Rescan) do
// not come through here.
class TDispatchFilter : public QObject {
 public:
  // Parented to the window, so Qt deletes the filter together with it.
  explicit TDispatchFilter(TFormMain* Form) : QObject(Form), FForm(Form) {}

 protected:
  // The filter watches three objects: the main window, where only Move matters, and the tab bar
  // and tab widget, where only input events matter.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FForm) {
      // The Move event is passed on, not consumed, so the window still handles its own move.
      if (Event->type() == QEvent::Move) FForm->WMMove();
      return false;
    }
    const auto Type = Event->type();
    if (Type != QEvent::MouseButtonPress && Type != QEvent::KeyPress && Type != QEvent::Wheel)
      return false;
    // Let the control handle the event itself while a tab change counts as the user's.
    FForm->FUserPicksTab = true;
    // Delivers the event now, while the flag is set, so a currentChanged emitted during this call
    // reaches PageControlSwitched as the user's pick. The flag is cleared right after, so
    // programmatic changes later on never see it.
    Watched->event(Event);
    FForm->FUserPicksTab = false;
    // The event has already been handled, so an accepted event is consumed here; returning true
    // stops Qt from delivering it a second time.
    return Event->isAccepted();
  }

 private:
  TFormMain* FForm;
};

}  // namespace

void TFormMain::ConnectDispatch() {
  // One filter serves the window's move tracking and both tab-change sources.
  auto* Filter = new TDispatchFilter(this);
  installEventFilter(Filter);
  PageControl->tabBar()->installEventFilter(Filter);
  PageControl->installEventFilter(Filter);
  // Seeds the "previous page" that PageControlSwitched reverts to on the first user pick.
  FPageIndex = PageControl->currentIndex();
  connect(PageControl, &QTabWidget::currentChanged, this,
          [this](int Index) { RunHandler([&] { PageControlSwitched(Index); }); });

  // Connects a parameterless click handler through RunHandler; Handler is captured by value, so
  // each button keeps its own method.
  const auto Wire = [this](QAbstractButton* Button, void (TFormMain::*Handler)()) {
    connect(Button, &QAbstractButton::clicked, this,
            [this, Handler] { RunHandler([&] { (this->*Handler)(); }); });
  };
  Wire(ButtonRefresh, &TFormMain::ButtonRefreshClick);
  Wire(ButtonSave, &TFormMain::ButtonSaveClick);
  Wire(ButtonSetFloaterPVUpperRange, &TFormMain::ButtonSetFloaterPVUpperRangeClick);
  Wire(ButtonSetFloaterPVLowerRange, &TFormMain::ButtonSetFloaterPVLowerRangeClick);
  Wire(ButtonConfigChangedReset, &TFormMain::ButtonConfigChangedResetClick);
  Wire(ButtonLoopTest, &TFormMain::ButtonLoopTestClick);
  Wire(ButtonDATrim, &TFormMain::ButtonDATrimClick);
  Wire(ButtonRestoreFactoryDefaults, &TFormMain::ButtonRestoreFactoryDefaultsClick);
  Wire(ButtonTestDevice, &TFormMain::ButtonTestDeviceClick);
  Wire(ButtonDirectCMD, &TFormMain::ButtonDirectCMDClick);
  // The menu passes its own action as Sender, so MenuSaveConfigAsClick posts the save job rather
  // than the device test.
  connect(MenuSaveConfigAs, &QAction::triggered, this,
          [this] { RunHandler([this] { MenuSaveConfigAsClick(MenuSaveConfigAs); }); });
  connect(MenuLoadConfig, &QAction::triggered, this,
          [this] { RunHandler([this] { MenuLoadConfigClick(); }); });
  connect(TimerRefresh, &QTimer::timeout, this,
          [this] { RunHandler([this] { TimerRefreshTimer(); }); });
  connect(TimerDiagnostics, &QTimer::timeout, this,
          [this] { RunHandler([this] { TimerDiagnosticsTimer(); }); });
}

// --- Refresh and Save ----------------------------------------------------------------------------

void TFormMain::ButtonRefreshClick() {
  // Each Refresh stops the diagnostics timer first, whatever the page.
  TimerDiagnostics->stop();
  FormProtokoll->close();
  // In multidrop mode nothing happens until a device has been picked in the Life List.
  if (FMultidrop && !FormMultidropLifeList->FDeviceSelected) return;
  // With no worker yet, Refresh connects instead of reading.
  if (!ThreadVeltrano) {
    Connect();
    return;
  }
  // A running job is never interrupted; the status text reports the refusal.
  if (!ThreadVeltrano->Suspended()) {
    LMDStatusPanel1->setText(QStringLiteral("Device busy"));
    return;
  }
  // After a port loss the device is searched anew rather than read.
  if (ThreadVeltrano->FPortLost) {
    MenuRescanClick();
    return;
  }
  // Marking stays off while the page is cleared and read; the read's after-job step switches it
  // on again, so a page without a read switches it back here.
  const bool WasTracking = std::exchange(FChangeTrackingActive, false);
  const int Page = PageControl->currentIndex();
  ClearPage(Page);
  // Both buttons are re-enabled here, and the page cases below disable the one that does not
  // apply.
  ButtonRefresh->setEnabled(true);
  ButtonTestDevice->setEnabled(true);
  // For example, on Maintenance this entry is null, so Post returns false and tracking goes back
  // to its earlier state, while Refresh stays disabled.
  TJobMethod Job = kPageJobs[Page].Read;
  if (Page == PageMaintenance) {
    ButtonRefresh->setEnabled(false);
  } else if (Page == PageDiagnostics) {
    ButtonTestDevice->setEnabled(false);
    // A disabled Diagnostics tab shows the firmware hint and keeps the null job from kPageJobs, so
    // nothing is read.
    const bool Enabled = TabDiagnostics->isEnabledTo(PageControl);
    LabelDiagnosticsFirmwareHint->setVisible(!Enabled);
    if (Enabled) {
      Job = kJobReadDiagnosticsTab;
      ButtonRefresh->setEnabled(false);
    }
  }
  if (!Post(Job)) FChangeTrackingActive = WasTracking;
}

void TFormMain::ButtonSaveClick() {
  // Save posts the page's write job after the calibration question, if that question applies.
  FormProtokoll->close();
  if (!ConfirmCalibrationChange()) return;
  const int Page = PageControl->currentIndex();
  // Maintenance and Diagnostics have no write job, so Save on them raises an Exception.
  if (Page == PageMaintenance || Page == PageDiagnostics) throw Exception("Unknown tab selected");
  Post(kPageJobs[Page].Write);
}

bool TFormMain::ConfirmCalibrationChange() {
  // The question is asked only on Device Variables, and only when an offset field is marked
  // modified.
  if (PageControl->currentIndex() != PageDeviceVariables) return true;
  // When the port's FSoftwareRevision equals 5, the question is skipped.
  if (ThreadVeltrano->FComportHART->FSoftwareRevision == 5) return true;
  if (ControlColor(EditDV0Offset) != clModified && ControlColor(EditDV1Offset) != clModified)
    return true;
  return Confirmed(this,
                   "This function will affect the sensor calibration done during the production "
                   "process.\r\rDo you want to continue?");
}

// --- Changing tabs -------------------------------------------------------------------------------

// Qt reports a tab change after it happened; the change is undone while the old page decides.
void TFormMain::PageControlSwitched(int Index) {
  // Old is still the page before this change, because FPageIndex is updated only once the change
  // is allowed.
  const int Old = FPageIndex;
  // The questions and the Refresh below are no longer part of the user's pick.
  const bool UserPick = std::exchange(FUserPicksTab, false);
  // Programmatic changes, and signals that report no real change, are only recorded.
  if (!UserPick || Index == Old) {
    FPageIndex = Index;
    return;
  }
  {
    // The signal blocker keeps this revert from re-entering PageControlSwitched.
    const QSignalBlocker Blocker(PageControl);
    PageControl->setCurrentIndex(Old);
  }
  bool AllowChange = true;
  // While the old page is current, PageControlChanging and IsAnyModified look at that page's
  // marks.
  PageControlChanging(AllowChange);
  if (!AllowChange) return;
  {
    const QSignalBlocker Blocker(PageControl);
    // Blocked for the same reason; PageControlChange below takes the place of the signal.
    PageControl->setCurrentIndex(Index);
  }
  FPageIndex = Index;
  PageControlChange();
}

void TFormMain::PageControlChanging(bool& AllowChange) {
  // Only pages other than Identification ask before their marks are discarded, and only when some
  // field is marked.
  if (!IsAnyModified() || PageControl->currentIndex() == PageIdentification) return;
  AllowChange = Confirmed(this, "Entries have been modified.\r\rDo you want to discard changes?");
}

void TFormMain::PageControlChange() {
  // Every page except Identification is re-read on entry. Identification keeps its content, and
  // Save is enabled again if marks remain.
  if (PageControl->currentIndex() != PageIdentification) {
    ButtonRefreshClick();
    return;
  }
  if (IsAnyModified()) ButtonSave->setEnabled(true);
  ButtonRefresh->setEnabled(true);
}

// --- Timers --------------------------------------------------------------------------------------

void TFormMain::TimerRefreshTimer() {
  // Timed refreshes are skipped when Refresh is disabled, the worker is busy or the user has
  // pending edits, so live values never overwrite typed entries.
  if (!ButtonRefresh->isEnabled() || !WorkerIdle() || IsAnyModified()) return;
  const int Page = PageControl->currentIndex();
  // Only Analog Output and Device Variables have a timed refresh; other pages post nothing.
  if (Page == PageAnalogOutput)
    Post(kJobRefreshAnalogOutput);
  else if (Page == PageDeviceVariables)
    Post(kJobRefreshDeviceVariables);
}

void TFormMain::TimerDiagnosticsTimer() {
  // The timer is stopped on each tick; when the worker is busy it is started again, so the refresh
  // is retried on a later tick.
  TimerDiagnostics->stop();
  if (PageControl->currentIndex() != PageDiagnostics) return;
  if (WorkerIdle())
    Post(kJobRefreshDiagnostics);
  else
    TimerDiagnostics->start();
}

// --- Buttons on the tabs -------------------------------------------------------------------------

void TFormMain::ButtonSetFloaterPVUpperRangeClick() {
  // The job is posted whenever a worker exists; worker idleness is not checked here.
  if (ThreadVeltrano) Post(kJobSetFloaterPVUpperRange);
}

void TFormMain::ButtonSetFloaterPVLowerRangeClick() {
  if (ThreadVeltrano) Post(kJobSetFloaterPVLowerRange);
}

void TFormMain::ButtonConfigChangedResetClick() {
  if (ThreadVeltrano) Post(kJobResetConfigurationChangedFlag);
}

void TFormMain::ButtonLoopTestClick() {
  if (!ThreadVeltrano ||
      !Confirmed(this,
                 "It is strongly recommended to remove the HART device from automatic process "
                 "control when doing the Loop Test!\r\rDo you want to continue?"))
    return;
  FormProtokoll->close();
  // The device status window is shown for the duration of the loop test, then returned to the
  // visibility it had before.
  const bool StatusShown = FormDeviceStatus->isVisible();
  FormDeviceStatus->show();
  FormLoopTest->Execute();
  FormDeviceStatus->setVisible(StatusShown);
}

void TFormMain::ButtonDATrimClick() {
  // The two questions are asked in turn; the second appears only after Yes to the first.
  if (!ThreadVeltrano ||
      !Confirmed(this,
                 "This function will affect the sensor calibration done during the production "
                 "process.\r\rDo you want to continue?") ||
      !Confirmed(this,
                 "Please connect a reference meter to the current loop.\rIt is strongly "
                 "recommended to remove the HART device from automatic process control when "
                 "doing the D/A trim!\r\rDo you want to continue?"))
    return;
  FormProtokoll->close();
  Post(kJobDATrim);
}

void TFormMain::ButtonRestoreFactoryDefaultsClick() {
  if (!ThreadVeltrano) return;
  // The box has no standard buttons; only the custom Restore button proceeds, and Cancel or
  // closing the box leaves everything unchanged.
  QMessageBox Box(QMessageBox::Question, FTaskDialogTitle, QStringLiteral("WARNING!"),
                  QMessageBox::NoButton, this);
  Box.setObjectName(QStringLiteral("AdvTaskDialogRestoreFactoryDefaults"));
  Box.setInformativeText(
      Shown("All the user configuration settings will be deleted. It is strongly recommended to "
            "save the current configuration (menu \"Program\" >  \"Save Config As...\").\r\n\r\n"
            "Do you like to proceed?\r\n"));
  QAbstractButton* Restore = Box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
  Box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  Box.exec();
  if (Box.clickedButton() != Restore) return;
  // This is a programmatic tab change, so PageControlSwitched only records it: no discard question
  // and no Refresh.
  PageControl->setCurrentIndex(PageIdentification);
  Post(kJobRestoreFactoryDefaults);
}

// --- Configuration files -------------------------------------------------------------------------

void TFormMain::MenuSaveConfigAsClick(QObject* Sender) {
  if (!ThreadVeltrano) {
    MessageDialog->ShowInfo(std::string(kNoDevice));
    return;
  }
  QFileDialog SaveDialog(this);
  SaveDialog.setObjectName(QStringLiteral("SaveDialog"));
  SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's overwrite prompt is turned off because the method asks its own "File already exists"
  // question below.
  SaveDialog.setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog.setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog.setDefaultSuffix(QStringLiteral("csv"));
  SaveDialog.setNameFilter(QString::fromLatin1(kFileFilter));
  SaveDialog.setDirectory(FolderOf(StoredFileName("SaveConfigDialog.File")));
  // The proposed name is FFilePrefix, the device ID, '_', the moment and ".csv". For example,
  // device ID "1234" saved at 14:07:09 gives the prefix, then "1234_", the date, " 140709.csv".
  SaveDialog.selectFile(FFilePrefix + EditDeviceID->text() + '_' +
                        MomentText(QDateTime::currentDateTime()) + QStringLiteral(".csv"));
  // With no connection the method returns before the dialog is shown.
  if (!ThreadVeltrano->FConnected) return;
  if (SaveDialog.exec() != QDialog::Accepted || SaveDialog.selectedFiles().isEmpty()) return;
  const QString FileName = SaveDialog.selectedFiles().constFirst();
  if (QFileInfo::exists(FileName) && !Confirmed(this, "File already exists.\r\rOverride?")) return;
  PageControl->setCurrentIndex(PageIdentification);
  // The name is converted to the local 8-bit encoding; it is stored so the next dialog opens in
  // its folder, and handed to the worker through FFileName before the job is posted.
  const std::string Name = FileName.toLocal8Bit().toStdString();
  RegistryTool->WriteString("Forms", "SaveConfigDialog.File", Name);
  ThreadVeltrano->FFileName = Name;
  // ButtonTestDevice reuses this whole path and differs only in the job it posts.
  Post(Sender == ButtonTestDevice ? kJobTestDevice : kJobSaveConfiguration);
}

void TFormMain::ButtonTestDeviceClick() { MenuSaveConfigAsClick(ButtonTestDevice); }

void TFormMain::MenuLoadConfigClick() {
  if (!ThreadVeltrano) {
    MessageDialog->ShowInfo(std::string(kNoDevice));
    return;
  }
  QFileDialog OpenDialog(this);
  OpenDialog.setObjectName(QStringLiteral("OpenDialog"));
  OpenDialog.setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog.setFileMode(QFileDialog::ExistingFile);
  OpenDialog.setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog.setNameFilter(QString::fromLatin1(kFileFilter));
  OpenDialog.setDirectory(FolderOf(StoredFileName("LoadConfigDialog.File")));
  // As in Save, an unconnected worker ends the method before the dialog opens.
  if (!ThreadVeltrano->FConnected) return;
  if (OpenDialog.exec() != QDialog::Accepted || OpenDialog.selectedFiles().isEmpty()) return;
  if (!Confirmed(this,
                 "HART device will be automatically adjusted by the selected configuration "
                 "file.\r\rNOTE:\rThe current parameters of the connected HART device will be "
                 "overwritten with the parameters of the selected configuration file!\r\rDo you "
                 "want to continue?"))
    return;
  PageControl->setCurrentIndex(PageIdentification);
  // The first selected file is used; ExistingFile mode allows only one.
  const std::string Name = OpenDialog.selectedFiles().constFirst().toLocal8Bit().toStdString();
  RegistryTool->WriteString("Forms", "LoadConfigDialog.File", Name);
  ThreadVeltrano->FFileName = Name;
  Post(kJobLoadConfiguration);
}

// --- Direct command and the docked Response log --------------------------------------------------

void TFormMain::ButtonDirectCMDClick() { FormDirectCommand->exec(); }

// The log is docked only once the window is visible and the log exists.
void TFormMain::WMMove() {
  if (FormProtokoll && isVisible()) FormProtokoll->DockTo(*this);
}
