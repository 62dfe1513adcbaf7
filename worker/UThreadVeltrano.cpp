#include "worker/UThreadVeltrano.h"

#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTimer>
#include <thread>
#include <utility>

#include "hart/UComPortMap.h"
#include "ui/UControls.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "ui/URegistryTool.h"
#include "ui/UTextConvert.h"

TThreadVeltrano* ThreadVeltrano = nullptr;

namespace {

constexpr int kPortAttempts = 4;
const char kReconnectHint[] =
    "\r\rConnect the HART modem and press Refresh or Device > Rescan to open the port again.";
constexpr int kWriteWarningMs = 14000;

// The edit kinds that SetEditText writes: LMD edits and masked edits (memos apart).
bool IsLMDOrMaskEdit(const QObject* Control) {
  return qobject_cast<const TLMDEdit*>(Control) || qobject_cast<const TMaskEdit*>(Control);
}

}  // namespace

TThreadVeltrano::TThreadVeltrano(bool StartRunning, std::function<void()> OnTerminate_,
                                 std::function<void()> OnException, int ComNumber,
                                 std::chrono::milliseconds RetryPause)
    : FComNumber(ComNumber) {
  OnTerminate = std::move(OnTerminate_);
  FOnException = std::move(OnException);
  for (int Attempt = 1;; ++Attempt) {
    try {
      FComportHART = std::make_unique<TComportHART>(ComPortPath(ComNumber));
      break;
    } catch (const std::exception&) {
      if (Attempt == kPortAttempts) throw;
      std::this_thread::sleep_for(RetryPause);
    }
  }
  FComportHART->OnDeviceStatus = [this](TComportHART& Sender, TDeviceStatus Status) {
    ComportHARTDeviceStatus(Sender, std::move(Status));
  };
  FComportHART->OnDataWritten = [this](TComportHART& Sender) { ComportHARTDataWritten(Sender); };
  FWriteWarningTimer = new QTimer;
  FWriteWarningTimer->setInterval(kWriteWarningMs);
  QObject::connect(FWriteWarningTimer, &QTimer::timeout, FWriteWarningTimer,
                   [this] { WriteWarningTimerTimer(); });
  FStatusPanel = FormMain->LMDStatusPanel1;
  if (FormMultidropLifeList) FormMultidropLifeList->SetHighlightRow(-1);
  if (StartRunning) Resume();
}

// Runs where the worker ends: in the worker thread after its last pass, or in the user-interface
// thread for a worker that never ran. The write-warning timer is gone by then (ClosePortAndFree).
TThreadVeltrano::~TThreadVeltrano() = default;

std::string TThreadVeltrano::ComPortPath(int ComNumber) {
  TPinnedPorts Pinned;
  if (RegistryTool) Pinned = RegistryTool->ReadPinnedPorts(kMaxComPort);
  std::string Path = TComPortMap(std::move(Pinned)).PathOf(ComNumber);
  if (Path.empty()) throw Exception("COM" + std::to_string(ComNumber) + " does not exist.");
  return Path;
}

// ---- The job loop (worker thread) ----

void TThreadVeltrano::Execute() {
  // However the worker ends, it does not leave the loop current fixed behind it.
  struct TReleaseOnExit {
    TThreadVeltrano& Worker;
    ~TReleaseOnExit() { Worker.ReleaseHeldCurrent(); }
  } ReleaseOnExit{*this};
  FConnected = false;
  for (bool First = true; !Terminated(); First = false) {
    RunPass(First);
    Suspend();
  }
}

// Every exception of a pass but termination ends it as the job's failure, the after-job step
// included: the window is always enabled again.
void TThreadVeltrano::RunPass(bool First) {
  std::exception_ptr Failure;
  try {
    if (First) ShowProgress("Thread started");
    Synchronize([this] { BeforeJob(); });
    FRefreshAllowed = true;
    if (FPortLost || FComportHART->PortHungUp()) ReopenPort();
    RunJob();
    StoreComPort();
    Synchronize([this] { AfterJob(); });
    return;
  } catch (const ETerminateException&) {
    throw;
  } catch (const EAbortException&) {
    FAborted = false;
  } catch (const EPortLost& E) {
    Failure = PortLost(E);
  } catch (...) {
    Failure = std::current_exception();
  }
  EndStoppedPass(Failure);
}

// The slot is empty once the job has ended, however it ended; a job stored meanwhile (against the
// protocol) is dropped with it.
void TThreadVeltrano::RunJob() {
  const TJob Job = FJob.Get();
  if (!Job) return;
  struct TEmptySlot {
    TJobSlot& Slot;
    ~TEmptySlot() { Slot = nullptr; }
  } EmptySlot{FJob};
  Job();
}

// After a pass stopped by the user (no failure) or by a failure: the failure is shown, then the
// after-job step runs. A failure of the error display does not keep the after-job step from
// running; one of the after-job step after a stopped pass is shown as the job's failure.
void TThreadVeltrano::EndStoppedPass(std::exception_ptr Failure) {
  const auto Guarded = [](const std::function<void()>& Step) {
    try {
      Step();
      return std::exception_ptr();
    } catch (const ETerminateException&) {
      throw;
    } catch (...) {
      return std::current_exception();
    }
  };
  if (!Failure) {
    Failure = Guarded([this] { Synchronize([this] { AfterJob(); }); });
    if (!Failure) return;
  }
  Guarded([this] { ShowProgress("Exception arose"); });
  Guarded([this, &Failure] { HandleException(Failure); });
  Guarded([this] { Synchronize([this] { AfterJob(); }); });
}

// The settings store belongs to the user-interface thread, which frees it when the window closes.
void TThreadVeltrano::StoreComPort() {
  Synchronize([this] {
    if (RegistryTool && FConnected)
      RegistryTool->WriteString("Settings", "COM", std::to_string(FComNumber));
  });
}

// The port failed under the job: it is closed, and no device counts as addressed until a search
// or the Life List has found one again through a port opened anew.
std::exception_ptr TThreadVeltrano::PortLost(const EPortLost& E) {
  FComportHART->ClosePort();
  FComportHART->ClearDeviceAddress();
  FPortLost = true;
  return std::make_exception_ptr(EPortLost("The connection to the HART modem on COM" +
                                           std::to_string(FComNumber) +
                                           " was lost: " + E.Message() + kReconnectHint));
}

// Opens the port of the COM number again, in place of a closed or hung-up one.
void TThreadVeltrano::ReopenPort() {
  std::string Path;
  Synchronize([&] { Path = ComPortPath(FComNumber); });
  try {
    FComportHART->ReopenPort(Path);
  } catch (const std::exception& E) {
    FPortLost = true;
    FComportHART->ClearDeviceAddress();
    throw Exception("COM" + std::to_string(FComNumber) + ": " + E.what() + kReconnectHint);
  }
  FPortLost = false;
}

void TThreadVeltrano::BeforeJob() {
  TFormMain& Form = *FormMain;
  Form.FChangeTrackingActive = false;
  Form.MenuDevice->menuAction()->setEnabled(false);
  Form.PageControl->setEnabled(false);
  Form.ButtonRefresh->setEnabled(false);
  Form.ButtonSave->setEnabled(false);
  Form.TimerRefresh->stop();
  Form.MenuSaveConfigAs->setEnabled(false);
  Form.MenuLoadConfig->setEnabled(false);
  Form.ButtonTestDevice->setEnabled(false);
}

void TThreadVeltrano::AfterJob() {
  // A Stop that came too late for its Life List run must not stop the next one at its first row.
  FAborted = false;
  const bool ArmDiagnostics = std::exchange(FArmDiagnostics, false);
  if (FormMultidropLifeList) FormMultidropLifeList->JobEnded();
  TFormMain& Form = *FormMain;
  Form.JobEnded();
  if (FPortLost) Form.ShowPortLost();  // before marking is on: the emptied fields stay unmarked
  Form.FChangeTrackingActive = true;
  Form.MenuDevice->menuAction()->setEnabled(true);
  if (FComportHART->NoDeviceAddressed()) return;
  Form.PageControl->setEnabled(true);
  Form.ButtonRefresh->setEnabled(FRefreshAllowed &&
                                 Form.PageControl->currentIndex() != TFormMain::PageDiagnostics);
  Form.ButtonSave->setEnabled(Form.IsAnyModified());
  if (!FormProtokoll->IsEmpty()) {
    FormProtokoll->show();
    FormProtokoll->raise();
  }
  Form.MenuSaveConfigAs->setEnabled(true);
  Form.MenuLoadConfig->setEnabled(true);
  Form.ButtonTestDevice->setEnabled(true);
  // The timers start last, at the very end of the job: a tick comes a whole interval later.
  if (Form.FAutoRefreshDisabled)
    Form.TimerRefresh->stop();
  else
    Form.TimerRefresh->start();
  if (ArmDiagnostics) Form.TimerDiagnostics->start();
}

// ---- Operations of the user-interface thread ----

void TThreadVeltrano::SetComNumber(int ComNumber) {
  const std::string Path = ComPortPath(ComNumber);
  FComNumber = ComNumber;
  FPortLost = true;  // until the new port is open
  FComportHART->ReopenPort(Path);
  FPortLost = false;
}

void TThreadVeltrano::SelectLifeListDevice(uint8_t Address) {
  if (FPortLost) ReopenPort();
  // One exchange in the user-interface thread, which waits for it without processing events: a
  // timer could otherwise post a job, or the window close, while the exchange runs.
  FComportHART->FPollingAddress = Address;
  FComportHART->ConnectDevice(this);
}

void TThreadVeltrano::PostJob(void (TThreadVeltrano::*Job)()) {
  FJob = [this, Job] { (this->*Job)(); };
  Resume();
}

void TThreadVeltrano::ClosePortAndFree() {
  // The pending exchange ends at once and no later one starts, so the running job unwinds without
  // waiting for the device. Cancelled before termination is requested: the release of a fixed
  // loop current, which the worker makes only once it sees termination, then comes after it.
  FComportHART->Cancel();
  // From here on no call of the worker reaches the windows.
  Terminate();
  delete FWriteWarningTimer;
  FWriteWarningTimer = nullptr;
  FreeWhenDone();
}

// ---- Link events ----

void TThreadVeltrano::ComportHARTDeviceStatus(TComportHART&, TDeviceStatus Status) {
  FDeviceStatus = Status;
  Synchronize([&Status] { FormMain->ShowDeviceStatus(Status); });
}

void TThreadVeltrano::ComportHARTDataWritten(TComportHART&) {
  Synchronize([this] {
    FWriteWarningTimer->stop();
    SetVisible(FormMain->LabelUnplugWarning, true);
    FWriteWarningTimer->start();
  });
}

void TThreadVeltrano::WriteWarningTimerTimer() {
  FWriteWarningTimer->stop();
  SetVisible(FormMain->LabelUnplugWarning, false);
}

// ---- Progress and questions ----

void TThreadVeltrano::ShowProgress(const std::string& Text) {
  Synchronize([&] {
    if (!Terminated() && FStatusPanel) FStatusPanel->setText(Latin1(Text));
  });
}

uint8_t TThreadVeltrano::AskUser(const std::string& Text) {
  uint8_t Answer = 0;
  Synchronize([&] { Answer = FormMain->AdvTaskDialogZeroRetry(WithLineBreaks(Latin1(Text))); });
  return Answer;
}

uint16_t TThreadVeltrano::Confirm(const std::string& Text) {
  return MessageDlg(Text + "\r\rDo you want to continue?");
}

bool TThreadVeltrano::InputValue(const std::string& Prompt, const std::string& Default,
                                 std::string& Text) {
  return InputQuery(Prompt, Default, Text);
}

// ---- Main-window controls ----

void TThreadVeltrano::SetEditText(QObject* Control, const std::string& Text) {
  Synchronize([&] {
    if (Terminated()) return;
    if (IsLMDOrMaskEdit(Control))
      static_cast<QLineEdit*>(Control)->setText(Latin1(Text));
    else if (auto* Memo = qobject_cast<QPlainTextEdit*>(Control))
      Memo->setPlainText(WithLineBreaks(Latin1(Text)));
  });
}

std::string TThreadVeltrano::GetEditText(QObject* Control) {
  std::string Text;
  Synchronize([&] {
    if (Terminated()) return;
    if (qobject_cast<TLMDEdit*>(Control) || IsPlainEdit(Control) ||
        qobject_cast<TMaskEdit*>(Control))
      Text = FromLatin1(static_cast<QLineEdit*>(Control)->text());
    else if (auto* Label = qobject_cast<QLabel*>(Control))
      Text = FromLatin1(Label->text());
    else if (auto* Memo = qobject_cast<QPlainTextEdit*>(Control))
      Text = FromLatin1(Memo->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
  });
  return Text;
}

bool TThreadVeltrano::GetChecked(QObject* Control) {
  bool Checked = false;
  Synchronize([&] {
    if (auto* Check = qobject_cast<QCheckBox*>(Control); Check && !Terminated())
      Checked = Check->isChecked();
  });
  return Checked;
}

// The control's own enabled state: a job runs while the window around it is disabled.
bool TThreadVeltrano::GetEnabled(QObject* Control) {
  bool Enabled = false;
  Synchronize([&] {
    if (auto* Widget = qobject_cast<QWidget*>(Control); Widget && !Terminated())
      Enabled = !Widget->testAttribute(Qt::WA_ForceDisabled);
  });
  return Enabled;
}

void TThreadVeltrano::SetCheckedClean(QObject* Control, bool Checked) {
  SetChecked(Control, Checked);
  ClearModified(Control);
}

void TThreadVeltrano::SetItemIndexClean(QObject* Control, int32_t Index) {
  SetItemIndex(Control, Index);
  ClearModified(Control);
}

void TThreadVeltrano::ClearModified(QObject* Control) {
  Synchronize([&] {
    if (!Control)
      FormMain->AcceptPage();
    else if (auto* Widget = qobject_cast<QWidget*>(Control))
      FormMain->AcceptControl(Widget);
  });
}

bool TThreadVeltrano::IsModified(QObject* Control) {
  bool Modified = false;
  Synchronize([&] {
    if (qobject_cast<QLineEdit*>(Control) || qobject_cast<QCheckBox*>(Control) ||
        qobject_cast<QComboBox*>(Control)) {
      auto* Widget = static_cast<QWidget*>(Control);
      const uint32_t Clean = qobject_cast<QCheckBox*>(Control) ? clBtnFace : clWhite;
      Modified = ControlColor(Widget) != Clean;
    }
  });
  return Modified;
}

void TThreadVeltrano::SetProgressPosition(QObject* Control, int32_t Position) {
  Synchronize([&] {
    if (auto* Bar = qobject_cast<QProgressBar*>(Control)) Bar->setValue(Position);
  });
}

void TThreadVeltrano::AddDynamicVariableChoice(const std::string& Name) {
  Synchronize([&] {
    if (Terminated()) return;
    const QString Choice = Latin1(Name);
    TFormMain& Form = *FormMain;
    for (int I = 0; I < Form.ComboBoxDynDevSV->count(); ++I)
      if (Form.ComboBoxDynDevSV->itemText(I) == Choice) return;
    if (Choice != QLatin1String("Not Used")) Form.ComboBoxDynDevPV->addItem(Choice);
    for (QComboBox* List : {Form.ComboBoxDynDevSV, Form.ComboBoxDynDevTV, Form.ComboBoxDynDevQV})
      List->addItem(Choice);
  });
}

void TThreadVeltrano::SelectDynamicVariable(QObject* List, const std::string& Name) {
  Synchronize([&] {
    auto* Combo = qobject_cast<QComboBox*>(List);
    if (Terminated() || !Combo) return;
    const QString Choice = Latin1(Name);
    int Index = Combo->findText(Choice, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (Index < 0) {
      Combo->addItem(Choice);
      Index = Combo->count() - 1;
    }
    Combo->setCurrentIndex(Index);
  });
}

void TThreadVeltrano::SetScanRow(int8_t Row) {
  Synchronize([&] {
    if (FormMultidropLifeList) FormMultidropLifeList->SetHighlightRow(Row);
  });
}

// ---- Response log ----

void TThreadVeltrano::ClearProtocol() {
  Synchronize([this] {
    if (!Terminated()) FormProtokoll->MemoProtokoll->clear();
  });
}

void TThreadVeltrano::ShowProtocolLine(const std::string& Text) {
  Synchronize([&] {
    if (!Terminated()) FormProtokoll->AddLine(Text);
  });
}

bool TThreadVeltrano::ProtocolContains(const std::string& Text) {
  bool Found = false;
  Synchronize([&] {
    const QString Wanted = Latin1(Text);
    if (Wanted.isEmpty()) return;
    const QTextDocument* Log = FormProtokoll->MemoProtokoll->document();
    for (QTextBlock Line = Log->begin(); Line.isValid() && !Found; Line = Line.next())
      Found = Line.text().contains(Wanted, Qt::CaseSensitive);
  });
  return Found;
}

// ---- Overridden bodies ----

void TThreadVeltrano::DoSetText(QObject* Control, const std::string& Text) {
  TThreadBasis::DoSetText(Control, Text);
  if (auto* Edit = qobject_cast<TAdvEdit*>(Control)) Edit->setText(Latin1(Text));
}

void TThreadVeltrano::DoSetVisible(QObject* Control, bool Visible) {
  TThreadBasis::DoSetVisible(Control, Visible);
  if (qobject_cast<TLMDCheckBox*>(Control) || qobject_cast<TAdvEdit*>(Control) ||
      qobject_cast<QProgressBar*>(Control) || qobject_cast<TPBEdit*>(Control))
    static_cast<QWidget*>(Control)->setVisible(Visible);
}

uint16_t TThreadVeltrano::DoMessageDlg(const std::string& Text) {
  QMessageBox Box(QMessageBox::Warning, QString(), WithLineBreaks(Latin1(Text)),
                  QMessageBox::Yes | QMessageBox::No, FormMain);
  Box.setTextFormat(Qt::PlainText);
  return Box.exec() == QMessageBox::Yes ? mrYes : mrNo;
}
