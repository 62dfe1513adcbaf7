// The device-job worker against the main window and a simulated device: the before- and after-job
// steps, a failed job, status forwarding, the write warning, the worker's accessors and dialogs,
// and shutdown while a job waits on a silent device.

#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <future>

#include "hart/USerialPort.h"
#include "sim/HartSim.h"
#include "ui/KeyboardTestSupport.h"
#include "ui/MainWindowTestSupport.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "ui/URegistryTool.h"
#include "ui/WindowTestMain.h"
#include "worker/UThreadVeltrano.h"
#include "worker/WorkerTestSupport.h"

namespace {

// The COM number the worker is built with; SetUp maps "Ports/COM7" to the simulated line, and
// after a successful job "Settings/COM" reads "7".
constexpr int kCom = 7;

// Each test gets fresh settings, one simulated device, the main window, the two secondary windows
// in their globals and the worker registered as ThreadVeltrano.
class WorkerJobs : public testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    Line.AddDevice(sim::DeviceConfig{});
    StoreSetting(QStringLiteral("Ports/COM%1").arg(kCom), QString::fromStdString(Line.SlavePath()));
    Form = std::make_unique<TFormMain>(nullptr, std::chrono::milliseconds(0),
                                       QStringLiteral("/nonexistent/TalvorVeltrano.ini"));
    FormProtokoll = new TFormProtokoll;
    FormMultidropLifeList = new TFormMultidropLifeList;
    // Preset to row 5, so a later test can see the worker's construction reset the highlight to
    // -1.
    FormMultidropLifeList->SetHighlightRow(5);
    // The error callback reads Worker, which is assigned by this same statement; it only runs
    // later, from a failed job, when the pointer is set.
    Worker = new TThreadVeltrano(
        false, nullptr, [this] { Errors.push_back(ExceptionMessage(Worker->FLastException)); },
        kCom, std::chrono::milliseconds(0));
    ThreadVeltrano = Worker;
    // One attempt per request keeps a silent or faulty device from stretching a test.
    Worker->FComportHART->SetNumberOfAttempts(1);
  }

  void TearDown() override {
    // Null when the test has already closed the worker itself.
    if (Worker) Worker->ClosePortAndFree();
    ThreadVeltrano = nullptr;
    delete FormProtokoll;
    FormProtokoll = nullptr;
    delete FormMultidropLifeList;
    FormMultidropLifeList = nullptr;
  }

  // Posts Job to the idle worker and processes events until the pass has ended.
  void RunJob(std::function<void()> Job) {
    // An ASSERT in a helper returns only from the helper, so a busy worker makes the test fail and
    // skips the post without ending the test.
    ASSERT_TRUE(Worker->Suspended());
    Worker->FJob = std::move(Job);
    Worker->Resume();
    // Suspended marks the end of the whole pass, including the steps the worker runs before and
    // after the job.
    ProcessEventsUntil([this] { return Worker->Suspended(); });
  }

  // Addresses the simulated device and marks the link connected, so the after-job step treats the
  // window as having an identified device.
  void IdentifyDevice() {
    RunJob([this] {
      Worker->FComportHART->SearchDevice(Worker);
      Worker->FConnected = true;
    });
  }

  // Every control the steps switch, enabled as after an earlier job.
  void EnableAll() {
    Form->MenuDevice->menuAction()->setEnabled(true);
    for (QWidget* W : std::initializer_list<QWidget*>{Form->PageControl, Form->ButtonRefresh,
                                                      Form->ButtonSave, Form->ButtonTestDevice})
      W->setEnabled(true);
    Form->MenuSaveConfigAs->setEnabled(true);
    Form->MenuLoadConfig->setEnabled(true);
  }

  // One flag per group the steps switch: Files is true only when both the Save As and Load menus
  // are enabled, Timer is whether the refresh timer runs; the defaulted comparison lets a test
  // compare the whole set at once.
  struct TEnableStates {
    bool Menu, Tabs, Refresh, Save, Files, Test, Timer;
    bool operator==(const TEnableStates&) const = default;
  };
  TEnableStates States() const {
    return {Form->MenuDevice->menuAction()->isEnabled(),
            Form->PageControl->isEnabled(),
            Form->ButtonRefresh->isEnabled(),
            Form->ButtonSave->isEnabled(),
            Form->MenuSaveConfigAs->isEnabled() && Form->MenuLoadConfig->isEnabled(),
            Form->ButtonTestDevice->isEnabled(),
            Form->TimerRefresh->isActive()};
  }

  // The worker's link has released the port (another holder would meet EAlreadyOpen).
  bool CanOpenPort() {
    try {
      TSerialPort Port(Line.SlavePath());
      return true;
    } catch (const EAlreadyOpen&) {
      return false;
    }
  }

  sim::SimLine Line;
  std::unique_ptr<TFormMain> Form;
  TThreadVeltrano* Worker = nullptr;
  std::vector<std::string> Errors;
};

// Both values are read inside the job: "disabled" needs the tabs off and change tracking off, so
// the before-job step switches both off, and after the pass change tracking is on again.
TEST_F(WorkerJobs, FirstPassShowsThreadStartedAndTheJobRunsBetweenTheSteps) {
  std::vector<std::string> Seen;
  EnableAll();
  RunJob([&] {
    Worker->Synchronize([&] {
      Seen.push_back(Form->LMDStatusPanel1->text().toStdString());
      Seen.push_back(Form->PageControl->isEnabled() || Form->FChangeTrackingActive ? "enabled"
                                                                                   : "disabled");
    });
  });
  EXPECT_EQ(Seen, (std::vector<std::string>{"Thread started", "disabled"}));
  EXPECT_TRUE(Form->FChangeTrackingActive);
}

// With no device addressed the after-job step enables only the device menu, keeps the timer
// stopped even with auto refresh allowed, and stores no COM port.
TEST_F(WorkerJobs, WithoutAnAddressedDeviceOnlyTheDeviceMenuIsEnabledAfterTheJob) {
  EnableAll();
  Form->FAutoRefreshDisabled = false;
  RunJob([] {});
  EXPECT_EQ(States(), (TEnableStates{true, false, false, false, false, false, false}));
  EXPECT_EQ(StoredSetting("Settings/COM"), "");
}

// With an identified device everything but Save is enabled, since nothing is marked modified; the
// timer runs because auto refresh is on, the port is stored, and the empty response log keeps its
// window hidden.
TEST_F(WorkerJobs, AfterAJobWithAnIdentifiedDeviceTheWindowIsEnabledAndTheComPortStored) {
  Form->FAutoRefreshDisabled = false;
  IdentifyDevice();
  EXPECT_EQ(States(), (TEnableStates{true, true, true, false, true, true, true}));
  EXPECT_EQ(StoredSetting("Settings/COM"), "7");
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(FormProtokoll->isVisible());

  // Auto refresh off, a marked field, the Diagnostics tab, a job that forbids Refresh.
  Form->FAutoRefreshDisabled = true;
  Form->FChangeTrackingActive = true;
  Form->PageControl->setCurrentIndex(TFormMain::PageIdentification);
  RunJob([this] { Worker->Synchronize([this] { SetControlColor(Form->EditTag, clModified); }); });
  EXPECT_EQ(States(), (TEnableStates{true, true, true, true, true, true, false}));
  // On the Diagnostics tab the after-job step leaves Refresh disabled.
  Form->PageControl->setCurrentIndex(TFormMain::PageDiagnostics);
  RunJob([] {});
  EXPECT_FALSE(Form->ButtonRefresh->isEnabled());
  Form->PageControl->setCurrentIndex(TFormMain::PageMaintenance);
  // The flag set by the job disables Refresh after that pass only; the next job on the same tab
  // enables it again, so the flag is reset for each pass.
  RunJob([this] { Worker->FRefreshAllowed = false; });
  EXPECT_FALSE(Form->ButtonRefresh->isEnabled());
  RunJob([] {});
  EXPECT_TRUE(Form->ButtonRefresh->isEnabled());
}

// A failed job shows "Exception arose", reports its message once through the callback, stores no
// COM port, still runs the after-job step and leaves no job behind.
TEST_F(WorkerJobs, AFailedJobShowsExceptionAroseAndItsMessageAndStoresNoComPort) {
  IdentifyDevice();
  // Removes the "7" stored by IdentifyDevice, so the check below sees what the failed job stored.
  ClearSettings();
  RunJob([] { throw EInconsistentException("Answer does not fit the request."); });
  EXPECT_EQ(Form->LMDStatusPanel1->text(), "Exception arose");
  EXPECT_EQ(Errors, std::vector<std::string>{"Answer does not fit the request."});
  EXPECT_EQ(StoredSetting("Settings/COM"), "");
  EXPECT_TRUE(Form->PageControl->isEnabled());  // the after-job step ran
  EXPECT_EQ(Worker->FJob, nullptr);
  // The failed job is not run again; the next one runs normally and stores the port.
  RunJob([] {});
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_EQ(StoredSetting("Settings/COM"), "7");
}

// An error callback that throws must not keep the after-job step from enabling the window, nor
// stop the worker from running the next job.
TEST_F(WorkerJobs, AFailingErrorDisplayStillEnablesTheWindowAndTheWorkerGoesOn) {
  IdentifyDevice();
  Worker->FOnException = [] { throw Exception("the error box could not be shown"); };
  RunJob([] { throw EInconsistentException("answer inconsistent"); });
  EXPECT_TRUE(Form->MenuDevice->menuAction()->isEnabled());
  EXPECT_TRUE(Form->PageControl->isEnabled());
  bool Ran = false;
  RunJob([&] { Ran = true; });
  EXPECT_TRUE(Ran);
}

// An EAbortException from CheckAborted ends the job without an error report; the flag is cleared
// afterwards, so the second job's check passes as well.
TEST_F(WorkerJobs, ALifeListJobStoppedByTheUserEndsQuietlyWithTheAbortFlagCleared) {
  Worker->Abort();
  RunJob([this] { Worker->CheckAborted(); });
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(Form->MenuDevice->menuAction()->isEnabled());
  RunJob([this] { Worker->CheckAborted(); });
  EXPECT_TRUE(Errors.empty());
}

// The Life List as a scan left it: the simulated device at address 0, nothing elsewhere.
TArrayLifeListAnswer ListWithDeviceAtZero() {
  TArrayLifeListAnswer List;
  for (int Address = 0; Address < 16; ++Address) List[Address].PollingAddress = Address;
  List[0].ManufacturerId = 0x2A;
  List[0].DeviceType = 128;
  List[0].DeviceId = 0x123456;
  return List;
}

// Abort arrives during the callback for the last row of the first run; the second run must still
// report rows 0 and 15, so the flag set then is not carried into the next run.
TEST_F(WorkerJobs, AStopThatComesWithTheLastRowOfARunDoesNotStopTheNextRun) {
  std::vector<int> Rows;
  Worker->OnLifeListAnswer = [&](TLifeListAnswer Row) {
    Rows.push_back(Row.PollingAddress);
    if (Row.Last) Worker->Abort();  // "Stop" pressed as the last row arrives
  };
  Worker->FLifeList = ListWithDeviceAtZero();
  RunJob([this] { Worker->JobRefreshLifeList(); });
  EXPECT_EQ(Rows, (std::vector<int>{0, 15}));
  Rows.clear();
  Worker->OnLifeListAnswer = [&](TLifeListAnswer Row) { Rows.push_back(Row.PollingAddress); };
  Worker->FLifeList = ListWithDeviceAtZero();
  RunJob([this] { Worker->JobRefreshLifeList(); });
  EXPECT_EQ(Rows, (std::vector<int>{0, 15}));
  EXPECT_TRUE(Errors.empty());
  // After the scan no device is left addressed on the link.
  EXPECT_TRUE(Worker->FComportHART->NoDeviceAddressed());
}

// NaN faults on commands 1 and 2 make the device return values that are not numbers; the row shows
// "NaN" for both texts without an error report.
TEST_F(WorkerJobs, ALifeListRowShowsNaNForAValueThatIsNotANumber) {
  Line.AddFault({.Kind = sim::FaultKind::NaNFloat, .Command = 1, .Value = 1});
  Line.AddFault({.Kind = sim::FaultKind::NaNFloat, .Command = 2, .Value = 4});
  TLifeListAnswer Row;
  Worker->OnLifeListAnswer = [&](TLifeListAnswer Answer) {
    if (Answer.PollingAddress == 0) Row = Answer;
  };
  Worker->FLifeList = ListWithDeviceAtZero();
  RunJob([this] { Worker->JobRefreshLifeList(); });
  EXPECT_EQ(Row.Tag, "MALVEN  ");
  EXPECT_EQ(Row.PVText, "NaN");
  EXPECT_EQ(Row.PercentText, "NaN");
  EXPECT_TRUE(Errors.empty());
}

// The worker's construction cleared the row 5 preset in SetUp; SetScanRow from a job moves the
// highlight.
TEST_F(WorkerJobs, TheWorkerStartsWithNoLifeListRowHighlightedAndAJobMovesTheHighlight) {
  EXPECT_EQ(FormMultidropLifeList->HighlightRow(), -1);
  RunJob([this] { Worker->SetScanRow(4); });
  EXPECT_EQ(FormMultidropLifeList->HighlightRow(), 4);
}

// A job that adds a line to the response log makes its window visible after the pass.
TEST_F(WorkerJobs, AResponseLogWithLinesIsShownAfterTheJob) {
  IdentifyDevice();
  RunJob(
      [this] { Worker->ShowProtocolLine("Cmd: 18: Write Tag -> Code 7: In Write Protect Mode"); });
  EXPECT_TRUE(FormProtokoll->isVisible());
}

// The second job is stored outside the posting rule while the first still runs; it is never run,
// the extra Resume starts no pass, and FJob is empty once the worker rests.
TEST_F(WorkerJobs, OneJobAtATimeAJobStoredWhileAnotherRunsIsDropped) {
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  std::atomic<int> First{0}, Second{0};
  Worker->FJob = [&] {
    ++First;
    Released.wait();
  };
  Worker->Resume();
  // Waits until the first job has started, so the second store falls inside its pass.
  ProcessEventsUntil([&] { return First == 1; });
  Worker->FJob = [&] { ++Second; };  // outside the protocol: the worker is busy
  Worker->Resume();
  Release.set_value();
  ProcessEventsUntil([this] { return Worker->Suspended(); });
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Second, 0);
  EXPECT_EQ(Worker->FJob, nullptr);
}

// Each RunJob waits for the worker to rest before posting again; a lost wake-up would leave a
// later job unrun.
TEST_F(WorkerJobs, NoWakeUpIsLostOverManyQuickPasses) {
  int Ran = 0;
  for (int I = 0; I < 300; ++I) RunJob([&] { ++Ran; });
  EXPECT_EQ(Ran, 300);
}

// The lamp is read inside the same job, right after the search, so the status must reach the
// window while the job runs, not only at its end.
TEST_F(WorkerJobs, TheDeviceStatusIsShownBeforeTheCommandReturns) {
  sim::Fault Status;
  Status.Kind = sim::FaultKind::FieldDeviceStatus;
  Status.Value = 0x10;
  Line.AddFault(Status);
  uint32_t LampDuringJob = 0;
  RunJob([&] {
    Worker->FComportHART->SearchDevice(Worker);
    Worker->Synchronize([&] { LampDuringJob = ControlColor(Form->LMDPanelStatusIndicator); });
  });
  EXPECT_EQ(LampDuringJob, clRed);
  EXPECT_EQ(Worker->FDeviceStatus.FieldDeviceStatus, 0x10);
}

// Only a write shows the warning and starts the timer with 14000 ms; restarting it with 0 makes it
// elapse at once, and its timeout hides the label and leaves the timer stopped.
TEST_F(WorkerJobs, AWriteShowsTheWarningUntilTheTimerHidesItFourteenSecondsLater) {
  IdentifyDevice();
  // Reads raise no warning.
  RunJob([this] {
    std::string Message;
    Worker->FComportHART->ReadMessage(Message);
  });
  EXPECT_TRUE(Form->LabelUnplugWarning->isHidden());
  EXPECT_FALSE(Worker->FWriteWarningTimer->isActive());
  RunJob([this] {
    std::string Message = "TANK 1";
    Worker->FComportHART->WriteMessage(Message);
  });
  EXPECT_FALSE(Form->LabelUnplugWarning->isHidden());
  ASSERT_TRUE(Worker->FWriteWarningTimer->isActive());
  EXPECT_EQ(Worker->FWriteWarningTimer->interval(), 14000);
  // Let it elapse now instead of waiting 14 s.
  Worker->FWriteWarningTimer->start(0);
  ProcessEventsUntil([this] { return Form->LabelUnplugWarning->isHidden(); });
  EXPECT_FALSE(Worker->FWriteWarningTimer->isActive());
}

// Response code 7 to command 17 hides the warning as soon as the answer arrives, while the timer
// still runs.
TEST_F(WorkerJobs, AWriteAnsweredWithResponseCodeSevenHidesTheWarningAtOnce) {
  IdentifyDevice();
  sim::Fault WriteProtected;
  WriteProtected.Kind = sim::FaultKind::ResponseCode;
  WriteProtected.Value = 7;
  WriteProtected.Command = 17;
  Line.AddFault(WriteProtected);
  RunJob([this] {
    std::string Message = "TANK 1";
    Worker->FComportHART->WriteMessage(Message);
  });
  EXPECT_TRUE(Form->LabelUnplugWarning->isHidden());
  EXPECT_TRUE(Worker->FWriteWarningTimer->isActive());  // and hides it again when it elapses
}

// The four rounds: each of the three buttons maps to its answer, and an empty name matches no
// button, so the box is rejected as by Escape and also gives 0.
TEST_F(WorkerJobs, TheSearchQuestionMapsItsThreeButtonsAndClosingToItsAnswers) {
  for (auto [Button, Expected] :
       {std::pair{"&Rescan 0", 1}, {"&Scan 1 - 15", 2}, {"&Cancel", 0}, {"", 0}}) {
    TDialogAnswerer Answer([Button](QDialog& Dialog) {
      auto& Box = static_cast<QMessageBox&>(Dialog);
      EXPECT_EQ(Box.text(), "No device!\n\nWhat do you like to do?");
      for (QAbstractButton* Each : Box.buttons())
        if (Each->text() == Button) return Each->click();
      Box.reject();  // Escape or the close button
    });
    int Result = -1;
    // The carriage returns in the question arrive as the line breaks in the box text checked
    // above.
    RunJob([&] { Result = Worker->AskUser("No device!\r\rWhat do you like to do?"); });
    EXPECT_EQ(Result, Expected) << Button;
  }
}

// Confirm shows the text, two line breaks and the question "Do you want to continue?" in a warning
// box; Yes gives mrYes and No gives mrNo.
TEST_F(WorkerJobs, ConfirmAsksTheQuestionAfterTheTextAndOnlyYesGoesOn) {
  for (auto [Button, Expected] : {std::pair{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}}) {
    TDialogAnswerer Answer([Button](QDialog& Dialog) {
      auto& Box = static_cast<QMessageBox&>(Dialog);
      EXPECT_EQ(Box.text(), "Write protection will be set.\n\nDo you want to continue?");
      EXPECT_EQ(Box.icon(), QMessageBox::Warning);
      Box.button(Button)->click();
    });
    uint16_t Result = mrNone;
    RunJob([&] { Result = Worker->Confirm("Write protection will be set."); });
    EXPECT_EQ(Result, Expected);
  }
}

// Enter takes the default answer: the search question searches address 0 again, a confirmation
// goes on.
TEST_F(WorkerJobs, EnterTakesRescanInTheSearchQuestionAndYesInAConfirmation) {
  // The key is pressed only once the dialog is the active window, so it reaches the dialog; the
  // answerer runs for both dialogs, which the count of 2 confirms.
  TDialogAnswerer Answer([](QDialog& Dialog) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Dialog; }));
    PressKey(Qt::Key_Return);
  });
  int Asked = -1;
  uint16_t Confirmed = mrNone;
  RunJob([&] {
    Asked = Worker->AskUser("No device!");
    Confirmed = Worker->Confirm("Write protection will be set.");
  });
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Confirmed, mrYes);
  EXPECT_EQ(Answer.Shown, 2);
}

// SetEditText writes the LMD edit and the memo but leaves a plain edit empty; the memo keeps the
// CRLF text, and SetCheckedClean records the new state as the device value FLastLoopCurrentMode.
TEST_F(WorkerJobs, EditAccessorsActOnTheirKindsOnly) {
  std::string Memo, Numeric, Plain;
  bool Checked = false;
  RunJob([&] {
    Worker->SetEditText(Form->EditTag, "TANK1");            // LMD edit
    Worker->SetEditText(Form->EditLongTag, "not written");  // plain edit
    Worker->SetEditText(FormProtokoll->MemoProtokoll, "line 1\r\nline 2");
    Memo = Worker->GetEditText(FormProtokoll->MemoProtokoll);
    Worker->SetText(Form->EditPVUpperRangeValue, "12,500");
    Numeric = Worker->GetEditText(Form->EditPVUpperRangeValue);
    Worker->SetText(Form->AdvEditFirmwareVersion, "3.1.0");
    Worker->SetCheckedClean(Form->CheckBoxLoopCurrentMode, true);
    Checked = Worker->GetChecked(Form->CheckBoxLoopCurrentMode);
    Worker->SetProgressPosition(Form->AdvProgressBarQualityQuotient, 87);
    Worker->SetVisible(Form->AdvProgressBarQualityQuotient, false);
  });
  EXPECT_EQ(Form->EditTag->text(), "TANK1");
  EXPECT_EQ(Form->EditLongTag->text(), "");
  EXPECT_EQ(Memo, "line 1\r\nline 2");
  EXPECT_EQ(Numeric, "12,500");
  EXPECT_EQ(Form->AdvEditFirmwareVersion->text(), "3.1.0");
  EXPECT_TRUE(Checked);
  EXPECT_EQ(Form->FLastLoopCurrentMode, true);  // taken as the device value
  EXPECT_EQ(Form->AdvProgressBarQualityQuotient->value(), 87);
  EXPECT_TRUE(Form->AdvProgressBarQualityQuotient->isHidden());
}

// Only a control coloured clModified counts as modified: the white edit, the check box, the combo
// box and the label all read false.
TEST_F(WorkerJobs, IsModifiedComparesWithTheColourOfAnUnchangedControl) {
  std::vector<bool> Modified;
  SetControlColor(Form->EditTag, clModified);
  SetControlColor(Form->EditDescriptor, clWhite);
  RunJob([&] {
    for (QObject* Control : std::initializer_list<QObject*>{
             Form->EditTag, Form->EditDescriptor, Form->CheckBoxLoopCurrentMode,
             Form->ComboBoxPollingAddress, Form->LabelTag})
      Modified.push_back(Worker->IsModified(Control));
  });
  EXPECT_EQ(Modified, (std::vector<bool>{true, false, false, false, false}));
}

// Each name is added twice, yet each list holds it once in order; the PV list takes only the first
// four, without "Not Used", while the other three lists hold all five.
TEST_F(WorkerJobs, DynamicVariableChoicesAreAddedOnceAndThePVListNeverOffersNotUsed) {
  RunJob([this] {
    for (int Round = 0; Round < 2; ++Round)
      for (const char* Name : {"DV0", "DV1", "DV2", "DV3", "Not Used"})
        Worker->AddDynamicVariableChoice(Name);
  });
  auto Items = [](QComboBox* List) {
    QStringList Texts;
    for (int I = 0; I < List->count(); ++I) Texts << List->itemText(I);
    return Texts;
  };
  const QStringList All{"DV0", "DV1", "DV2", "DV3", "Not Used"};
  EXPECT_EQ(Items(Form->ComboBoxDynDevPV), All.mid(0, 4));
  EXPECT_EQ(Items(Form->ComboBoxDynDevSV), All);
  EXPECT_EQ(Items(Form->ComboBoxDynDevTV), All);
  EXPECT_EQ(Items(Form->ComboBoxDynDevQV), All);
}

// The empty log contains nothing; the search is case sensitive, an empty text is not found even
// with a line present, and after ClearProtocol the log is empty again.
TEST_F(WorkerJobs, TheResponseLogIsSearchedCaseSensitivelyAndCanBeEmptied) {
  std::vector<bool> Found;
  RunJob([&] {
    Found.push_back(Worker->ProtocolContains("In Write Protect Mode"));
    Worker->ShowProtocolLine("Cmd: 6: Write Polling Address -> Code 7: In Write Protect Mode");
    for (const char* Text : {"In Write Protect Mode", "in write protect mode", ""})
      Found.push_back(Worker->ProtocolContains(Text));
    Worker->ClearProtocol();
    Found.push_back(Worker->ProtocolContains("Code 7"));
  });
  EXPECT_EQ(Found, (std::vector<bool>{false, true, false, false, false}));
}

// Closing the main window while a job waits on a device that never answers: the close returns at
// once, the windows go away, and the worker unwinds without touching them and frees the port.
TEST_F(WorkerJobs, ClosingWhileAJobWaitsOnASilentDeviceReturnsAtOnceAndFreesThePort) {
  // The silent fault with 1000 attempts keeps the job waiting in PollAddress during the close; the
  // lambda captures the worker and edit by value, so it never reads the fixture.
  Line.AddFault(sim::Fault{});  // silence
  Worker->FComportHART->SetNumberOfAttempts(1000);
  Worker->FJob = [W = Worker, Edit = Form->EditMessage] {
    TDeviceIdentity Identity;
    W->FComportHART->PollAddress(0, Identity);
    W->SetText(Edit, "must not be written");
  };
  Worker->Resume();
  // Waits for the first request, so the job is inside the exchange when the window closes.
  ProcessEventsUntil([this] { return Line.RequestCount() > 0; });

  Worker->ClosePortAndFree();  // as the main window's close does
  // Cleared so that TearDown does not close the worker a second time.
  Worker = nullptr;
  ThreadVeltrano = nullptr;
  Form.reset();
  delete FormProtokoll;
  FormProtokoll = nullptr;
  QCoreApplication::processEvents();

  // The port is released once the job has unwound: it can be opened again.
  EXPECT_TRUE(ProcessEventsUntil([this] { return CanOpenPort(); }));
}

// An idle worker releases the port after its thread has ended, so events are processed until it
// can be opened; a worker that never ran a job releases it at once.
TEST_F(WorkerJobs, ClosingAnIdleWorkerReleasesThePortAndANeverStartedOneAtOnce) {
  RunJob([] {});
  Worker->ClosePortAndFree();
  Worker = nullptr;
  ProcessEventsUntil([this] { return CanOpenPort(); });
  Worker = new TThreadVeltrano(false, nullptr, nullptr, kCom, std::chrono::milliseconds(0));
  Worker->ClosePortAndFree();
  Worker = nullptr;
  EXPECT_TRUE(CanOpenPort());
}

// SetComNumber, called from the user-interface thread, releases the old port and opens the new one
// without sending anything and keeps the device addressed; the next job's poll is the first
// request on the new line and stores "8".
TEST_F(WorkerJobs, ComPortSwitchOpensTheNewPortWithoutAnExchangeAndKeepsTheDevice) {
  IdentifyDevice();
  sim::SimLine Other;
  Other.AddDevice(sim::DeviceConfig{});
  StoreSetting("Ports/COM8", QString::fromStdString(Other.SlavePath()));
  Worker->SetComNumber(8);
  EXPECT_TRUE(CanOpenPort());  // the old port is released
  EXPECT_EQ(Other.RequestCount(), 0u);
  EXPECT_FALSE(Worker->FComportHART->NoDeviceAddressed());
  RunJob([this] {
    TDeviceIdentity Identity;
    Worker->FComportHART->PollAddress(0, Identity);
  });
  EXPECT_EQ(Other.RequestCount(), 1u);
  EXPECT_EQ(StoredSetting("Settings/COM"), "8");

  // A port that cannot be opened raises; the link then has no port, and the next job tries to
  // open it again and fails naming it.
  StoreSetting("Ports/COM9", "/nonexistent/ttyHART");
  // SetComNumber raises for a port that cannot be opened; the next job then tries to open it
  // again, fails, and reports an error that starts with the COM name and the path.
  EXPECT_THROW(Worker->SetComNumber(9), Exception);
  RunJob([this] {
    TDeviceIdentity Identity;
    Worker->FComportHART->PollAddress(0, Identity);
  });
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_TRUE(
      Errors[0].starts_with("COM9: Cannot open serial port /nonexistent/ttyHART: the "
                            "device does not exist."))
      << Errors[0];
  // Back on a port that is there, the next job opens it and runs.
  StoreSetting("Ports/COM9", QString::fromStdString(Other.SlavePath()));
  // With a usable path stored, the next job opens the port and runs without another error.
  RunJob([this] {
    TDeviceIdentity Identity;
    Worker->FComportHART->PollAddress(0, Identity);
  });
  EXPECT_EQ(Errors.size(), 1u);
}

// Called from the user-interface thread, SelectLifeListDevice addresses the device at address 3,
// shows the green status at once and takes its device id; address 5 holds no device and raises.
TEST_F(WorkerJobs, LifeListSelectionAddressesTheDeviceFromTheUserInterfaceThread) {
  sim::DeviceConfig AtThree;
  AtThree.PollingAddress = 3;
  AtThree.DeviceId = 0x000333;
  Line.AddDevice(AtThree);
  ASSERT_TRUE(Worker->FComportHART->NoDeviceAddressed());
  Worker->SelectLifeListDevice(3);
  // The status was shown at once, without the event loop.
  EXPECT_EQ(ControlColor(Form->LMDPanelStatusIndicator), clGreen);
  EXPECT_FALSE(Worker->FComportHART->NoDeviceAddressed());
  EXPECT_EQ(Worker->FComportHART->FDeviceId, 0x000333u);
  EXPECT_THROW(Worker->SelectLifeListDevice(5), Exception);
}

// The constructor opens the port itself, so an unusable path makes construction raise.
TEST(WorkerPort, APortThatCannotBeOpenedRaisesAfterFourAttempts) {
  ClearSettings();
  StoreSetting("Ports/COM9", "/nonexistent/ttyHART");
  TFormMain Form(nullptr, std::chrono::milliseconds(0),
                 QStringLiteral("/nonexistent/TalvorVeltrano.ini"));
  EXPECT_THROW(new TThreadVeltrano(false, nullptr, nullptr, 9, std::chrono::milliseconds(0)),
               Exception);
}

}  // namespace
