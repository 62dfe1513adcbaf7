// The worker base: synchronous calls into the user-interface thread, exceptions carried back,
// idle and resume without a lost wake-up, termination that never waits for the windows, and the
// control kinds each accessor acts on.

#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <atomic>
#include <future>

#include "ui/UControls.h"
#include "worker/UThreadBasis.h"
#include "worker/WorkerTestSupport.h"

namespace {

// A worker that runs the job it is given, once per resume. It frees itself after Terminate.
class TTestWorker : public TThreadBasis {
 public:
  using TThread::FreeWhenDone;
  // Set by the test before Resume and read by Execute in the worker thread; Execute empties it
  // after each run, so a pass that finds no job only counts itself and rests.
  std::function<void(TTestWorker&)> Job;
  // Counts every pass of the Execute loop, with or without a job; tests compare it with the number
  // of resumes to show that no pass was lost and none was added.
  std::atomic<int> Passes{0};
  // Filled by Execute's catch with the job's exception; Run clears it before posting, so a null
  // result means the job ended normally.
  std::exception_ptr Error;
  // Stored at the end of each pass; Run and the tests wait on it while processing events, because
  // a job that calls Synchronize blocks until this thread serves it.
  std::atomic<bool> JobDone{false};

  // Runs one job in the worker, processing events meanwhile; returns the job's exception.
  std::exception_ptr Run(std::function<void(TTestWorker&)> NewJob) {
    // Post only to an idle worker, as the windows do; the last pass is about to come to rest.
    while (!Suspended()) QThread::yieldCurrentThread();
    // Reset before the job is stored, so a stale error or done flag from the previous pass cannot
    // end this wait early.
    Error = nullptr;
    JobDone = false;
    Job = std::move(NewJob);
    Resume();
    // The caller is the user-interface thread, so events must be processed here: the job's
    // Synchronize calls are queued to this thread and would otherwise never run, and the worker
    // would never reach JobDone.
    ProcessEventsUntil([this] { return JobDone.load(); });
    return Error;
  }

 protected:
  // Each pass runs the job if one is set, catches everything so a failing job does not end the
  // thread, clears the job, counts the pass, signals it done and rests until the next Resume.
  // Terminated is checked only before each pass.
  void Execute() override {
    while (!Terminated()) {
      if (Job) {
        try {
          Job(*this);
        } catch (...) {
          Error = std::current_exception();
        }
        // Cleared before the pass is signalled done, so a pass started without a new job finds
        // nothing to run.
        Job = nullptr;
      }
      ++Passes;
      JobDone = true;
      // Comes after the store of JobDone, so whatever it rouses finds the pass already marked
      // done.
      Wake();
      // Rests until the next Resume; tests post the next job as soon as Suspended reports true,
      // which may be just before this call blocks.
      Suspend();
    }
  }
};

// Owns a test worker and lets it free itself at the end, as the program does.
struct WorkerBase : ::testing::Test {
  // Never deleted by the fixture: TearDown hands it to FreeWhenDone, and the worker frees itself
  // once it has ended.
  TTestWorker* Worker = new TTestWorker;
  void TearDown() override { Worker->FreeWhenDone(); }
};

// Reports the message when the stored exception is an E, "other exception" for any other type, and
// "nothing raised" for a null pointer, where the rethrow is skipped and control falls through to
// the last return.
template <typename E>
std::string RaisedMessage(const std::exception_ptr& Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const E& Raised) {
    return Raised.what();
  } catch (...) {
    return "other exception";
  }
  return "nothing raised";
}

using SynchronizeTest = WorkerBase;

// The job reads the combo box through the worker; with index 1 set, GetItemIndex gives 1 and
// GetComboText the second item, "meters", and the Synchronize body records that it ran in the
// application's thread.
TEST_F(SynchronizeTest, BodyRunsInTheUserInterfaceThreadAndTheResultReachesTheWorker) {
  QComboBox Combo;
  Combo.addItems({"feet", "meters"});
  Combo.setCurrentIndex(1);
  QThread* BodyThread = nullptr;
  // Starts at -2, so neither the expected 1 nor the -1 of a combo box with no selection could pass
  // by accident.
  int32_t Index = -2;
  std::string Text;
  Worker->Run([&](TTestWorker& W) {
    W.Synchronize([&] { BodyThread = QThread::currentThread(); });
    Index = W.GetItemIndex(&Combo);
    Text = W.GetComboText(&Combo);
  });
  EXPECT_EQ(BodyThread, qApp->thread());
  EXPECT_EQ(Index, 1);
  EXPECT_EQ(Text, "meters");
}

// Called straight from the test, that is from the user-interface thread; no events are processed,
// so the body and the label text only arrive if both calls run inline.
TEST_F(SynchronizeTest, CalledInTheUserInterfaceThreadRunsAtOnceWithoutTheEventLoop) {
  QLabel Label;
  bool Ran = false;
  Worker->Synchronize([&] { Ran = true; });
  Worker->SetText(&Label, "Search HART device (Polling Address 3)");
  EXPECT_TRUE(Ran);
  EXPECT_EQ(Label.text(), "Search HART device (Polling Address 3)");
}

// The exception thrown in the body must come out of Synchronize in the worker as the same type,
// where Execute's catch stores it for Run to return.
TEST_F(SynchronizeTest, ExceptionOfTheBodyIsRaisedInTheWorkerWithItsTypeAndMessage) {
  auto Error = Worker->Run(
      [](TTestWorker& W) { W.Synchronize([] { throw EConvertError("Not a Number"); }); });
  EXPECT_EQ(RaisedMessage<EConvertError>(Error), "Not a Number");
  // The worker goes on normally afterwards.
  QLabel Label;
  // A null result shows that the failed call left no state behind and the next job ran normally.
  EXPECT_EQ(Worker->Run([&](TTestWorker& W) { W.SetText(&Label, "next"); }), nullptr);
  EXPECT_EQ(Label.text(), "next");
}

// Runs 2000 jobs posted the instant the worker shows idle; every hundredth job also writes the
// label, so the last text is "1900", the highest multiple of 100 below 2000.
TEST_F(SynchronizeTest, NoWakeUpIsLostWhenJobsArePostedTheMomentTheWorkerShowsIdle) {
  std::atomic<int> Ran{0};
  QLabel Label;
  constexpr int kCycles = 2000;
  for (int I = 0; I < kCycles; ++I) {
    // Post as soon as the worker shows idle, even before it has come to rest.
    while (!Worker->Suspended()) QCoreApplication::processEvents();
    // Stored directly instead of through Run, which would first wait for the worker to come to
    // rest; this posts in the gap between Suspended showing and Suspend blocking.
    Worker->Job = [&, I](TTestWorker& W) {
      ++Ran;
      if (I % 100 == 0) W.SetText(&Label, std::to_string(I));
    };
    Worker->Resume();
  }
  // A lost wake-up would leave Passes short of 2000, because a Resume that no pass answers leaves
  // its job unrun.
  ProcessEventsUntil([&] { return Worker->Passes == kCycles; });
  EXPECT_EQ(Ran, kCycles);
  EXPECT_EQ(Worker->Passes, kCycles);
  EXPECT_EQ(Label.text(), "1900");
}

// The job blocks on Released, so both extra Resume calls reach a worker that is busy in its only
// pass.
TEST_F(SynchronizeTest, ResumeOfABusyWorkerRunsNoSecondPass) {
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  Worker->Job = [Released](TTestWorker&) { Released.wait(); };
  Worker->Resume();
  // Resume must mark the worker as not suspended at once, before its thread can have finished the
  // job, or the test would not be exercising a busy worker.
  ASSERT_FALSE(Worker->Suspended());
  Worker->Resume();
  Worker->Resume();
  Release.set_value();
  ProcessEventsUntil([&] { return Worker->JobDone.load(); });
  // A Resume remembered while busy would start a second pass and raise Passes to 2.
  EXPECT_EQ(Worker->Passes, 1);
}

// Termination while the worker waits for a call the user-interface thread has not run: the
// worker is released with ETerminateException and the body never runs, even when the event loop
// later delivers the request.
TEST(TerminateTest, AQueuedCallIsDroppedAndTheWorkerReleasedWithoutTheEventLoop) {
  // Outside the fixture because the test frees the worker itself through FreeWhenDone in the
  // middle of the test.
  auto* Worker = new TTestWorker;
  QLabel Label("before");
  // The outcome is handed back through a promise, since this thread does not run the event loop
  // that Run relies on.
  std::promise<std::exception_ptr> Ended;
  std::promise<void> Started;
  Worker->Job = [&](TTestWorker& W) {
    Started.set_value();
    try {
      // SetColor from the worker must wait for the user-interface thread, which here is busy in
      // this test and does not process events, so the request stays undelivered.
      W.SetColor(&Label, 0x0000FF, false);
      Ended.set_value(nullptr);
    } catch (...) {
      Ended.set_value(std::current_exception());
    }
  };
  Worker->Resume();
  // Started is set just before SetColor, so termination may come before or after the request is
  // posted; both must release the worker.
  Started.get_future().wait();
  // The user-interface thread closes without running its event loop, as a closing window does.
  Worker->FreeWhenDone();
  auto Result = Ended.get_future();
  ASSERT_EQ(Result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(RaisedMessage<ETerminateException>(Result.get()), "Thread is terminiated.");
  // Delivers the request if it was queued; the body must still not run, so the label keeps the
  // unchanged clBtnFace background.
  QCoreApplication::processEvents();
  EXPECT_EQ(ControlColor(&Label), clBtnFace);
}

// Termination between the posting of a request and its delivery.
TEST(TerminateTest, ARequestDeliveredAfterTerminationIsNotRun) {
  // Terminates the worker when the first cross-thread call event reaches the application after
  // arming, that is after SetCaption posted its request and before it is run. Worker is cleared so
  // it terminates once, and returning false lets the event go on to its receiver.
  struct TTerminateOnDelivery : QObject {
    TTestWorker* Worker = nullptr;
    std::atomic<bool> Armed{false};
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::MetaCall && Armed && Worker) {
        Worker->Terminate();
        Worker = nullptr;
      }
      return false;
    }
  } Filter;
  // Flushes events already pending, so only requests posted after the filter is armed can trigger
  // it.
  QCoreApplication::processEvents();
  auto* Worker = new TTestWorker;
  Filter.Worker = Worker;
  QLabel Label("before");
  qApp->installEventFilter(&Filter);
  // Armed inside the job, so the filter reacts only to the call SetCaption posts; that call must
  // raise ETerminateException and the label keep "before".
  auto Error = Worker->Run([&](TTestWorker& W) {
    Filter.Armed = true;
    W.SetCaption(&Label, "after");
  });
  // Removed before the next test, which would otherwise meet a filter pointing at a stack object
  // that no longer exists.
  qApp->removeEventFilter(&Filter);
  EXPECT_EQ(RaisedMessage<ETerminateException>(Error), "Thread is terminiated.");
  EXPECT_EQ(Label.text(), "before");
  // The worker is already terminated here, so FreeWhenDone only has to free it.
  Worker->FreeWhenDone();
}

TEST(TerminateTest, AfterTerminationEveryAccessorRaisesAndSendsNothing) {
  auto* Worker = new TTestWorker;
  QLabel Label("before");
  QComboBox Combo;
  std::promise<void> Started, Terminated;
  std::string Outcome;
  std::atomic<bool> Finished{false};
  Worker->Job = [&](TTestWorker& W) {
    Started.set_value();
    // Waits until the test has called Terminate, which comes before set_value, so every call below
    // meets a terminated worker.
    Terminated.get_future().wait();
    try {
      // A call that only queued a request instead of raising would let the job go on as if the
      // write had been done.
      W.SetText(&Label, "after");  // the job must not run on unnoticed
    } catch (const ETerminateException&) {
      Outcome += "text raised;";
    }
    try {
      W.GetItemIndex(&Combo);
    } catch (const ETerminateException&) {
      Outcome += "accessor raised;";
    }
    try {
      W.CheckTerminated();
    } catch (const ETerminateException&) {
      Outcome += "check raised";
    }
    Finished = true;
    Wake();
  };
  Worker->Resume();
  Started.get_future().wait();
  Worker->Terminate();
  Terminated.set_value();
  // Processing events here would deliver any request SetText had queued, so the label check below
  // catches a write that slipped through.
  ProcessEventsUntil([&] { return Finished.load(); });
  EXPECT_EQ(Outcome, "text raised;accessor raised;check raised");
  EXPECT_EQ(Label.text(), "before");
  Worker->FreeWhenDone();
}

// Run from the test thread on a worker that never executes a job: after Abort each CheckAborted
// raises EAbortException, since nothing clears the flag between the two checks.
TEST(AbortTest, AbortStaysSetUntilClearedSoTheNextCheckRaises) {
  auto* Worker = new TTestWorker;
  EXPECT_NO_THROW(Worker->CheckAborted());
  Worker->Abort();
  EXPECT_THROW(Worker->CheckAborted(), EAbortException);
  EXPECT_THROW(Worker->CheckAborted(), EAbortException);
  Worker->FreeWhenDone();
}

// HandleException keeps the exception in FLastException and runs FOnException in the
// user-interface thread, where the callback reads the kept exception back.
TEST_F(SynchronizeTest, HandleExceptionKeepsTheExceptionAndRunsTheCallbackInTheUserInterface) {
  std::string Shown;
  Worker->FOnException = [&] {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    Shown = ExceptionMessage(Worker->FLastException);
  };
  Worker->Run([](TTestWorker& W) {
    // The exception is handed over as a value, not thrown, so the job ends normally and Run
    // returns once the callback has shown the message.
    W.HandleException(std::make_exception_ptr(ETimeoutException("No answer")));
  });
  EXPECT_EQ(Shown, "No answer");
}

// ---- Control kinds of the bodies (run from the user-interface thread: at once) ----

struct AccessorTest : WorkerBase {};

// Run from the user-interface thread, so each call acts at once. Labels, plain edits, numeric
// edits and memos take the text; an editable combo box, the LMD edit and a null control are left
// alone.
TEST_F(AccessorTest, SetTextActsOnLabelsPlainEditsNumericEditsAndMemosOnly) {
  QLabel Label;
  QLineEdit Edit;
  TPBEdit Numeric;
  QPlainTextEdit Memo;
  QComboBox Combo;
  Combo.setEditable(true);
  TLMDEdit LMDEdit;
  for (QObject* Control :
       std::initializer_list<QObject*>{&Label, &Edit, &Numeric, &Memo, &Combo, &LMDEdit, nullptr})
    Worker->SetText(Control, "12,5\xB0");
  const QString Expected = QString::fromLatin1("12,5\xB0");
  EXPECT_EQ(Label.text(), Expected);
  EXPECT_EQ(Edit.text(), Expected);
  EXPECT_EQ(Numeric.text(), Expected);
  EXPECT_EQ(Memo.toPlainText(), Expected);
  EXPECT_EQ(Combo.currentText(), "");
  EXPECT_EQ(LMDEdit.text(), "");
  // AddText appends to the text already shown rather than replacing it.
  Worker->AddText(&Label, "C");
  EXPECT_EQ(Label.text(), Expected + "C");
}

// With the font flag set, a label gets the colour as its text colour and keeps its clBtnFace
// background, while a masked edit is painted on the background anyway; a plain line edit is not
// painted at all and keeps white.
TEST_F(AccessorTest, SetColorOnAMaskedEditPaintsTheBackgroundEvenWithTheFontFlag) {
  TMaskEdit Mask;
  QLabel Label;
  QLineEdit Plain;
  Worker->SetColor(&Mask, clModified, true);
  Worker->SetColor(&Label, clRed, true);
  Worker->SetColor(&Plain, clModified, false);
  EXPECT_EQ(ControlColor(&Mask), clModified);
  EXPECT_EQ(Label.palette().color(QPalette::WindowText), ToQColor(clRed));
  EXPECT_EQ(ControlColor(&Label), clBtnFace);
  EXPECT_EQ(ControlColor(&Plain), clWhite);
}

// On a timer SetEnabled starts or stops it; a label is not a kind it acts on and stays enabled,
// while a button is disabled.
TEST_F(AccessorTest, SetEnabledStartsAndStopsATimerAndIgnoresALabel) {
  QTimer Timer;
  QLabel Label;
  QPushButton Button;
  Worker->SetEnabled(&Timer, true);
  EXPECT_TRUE(Timer.isActive());
  Worker->SetEnabled(&Timer, false);
  EXPECT_FALSE(Timer.isActive());
  Worker->SetEnabled(&Label, false);
  Worker->SetEnabled(&Button, false);
  EXPECT_TRUE(Label.isEnabled());
  EXPECT_FALSE(Button.isEnabled());
}

// A page of a tab widget is disabled as a widget, but hiding it hides its tab, checked as tab 1 of
// the widget.
TEST_F(AccessorTest, TabPagesAreEnabledAndShownThroughTheirTabWidget) {
  QTabWidget Tabs;
  auto* Page = new QWidget;
  Tabs.addTab(new QWidget, "Identification");
  Tabs.addTab(Page, "Diagnostics");
  Worker->SetEnabled(Page, false);
  Worker->SetVisible(Page, false);
  EXPECT_FALSE(Page->isEnabled());
  EXPECT_FALSE(Tabs.isTabVisible(1));
}

// The window is never shown, so the controls are not visible on screen; GetVisible reads the
// control's own flag instead, giving false for the hidden group box and true for the check box,
// and a null control reads as hidden.
TEST_F(AccessorTest, VisibilityIsTheControlsOwnStateAndOtherKindsReadAsHidden) {
  QWidget Window;
  auto* Group = new QGroupBox(&Window);
  auto* Check = new QCheckBox(&Window);
  Worker->SetVisible(Group, false);
  EXPECT_FALSE(Worker->GetVisible(Group));
  EXPECT_TRUE(Worker->GetVisible(Check));  // window not shown: the control's own state counts
  EXPECT_FALSE(Worker->GetVisible(nullptr));
}

// Matching is exact and case sensitive: "meters" does not match "Meters" and index 0 stays; of the
// two "DV1" items the first, index 1, is taken; an empty combo box keeps -1.
TEST_F(AccessorTest, SelectComboItemTakesTheFirstExactMatchAndKeepsTheSelectionOtherwise) {
  QComboBox Combo;
  Combo.addItems({"feet", "DV1", "Meters", "DV1"});
  Combo.setCurrentIndex(0);
  Worker->SelectComboItem(&Combo, "meters");
  EXPECT_EQ(Combo.currentIndex(), 0);
  Worker->SelectComboItem(&Combo, "DV1");
  EXPECT_EQ(Combo.currentIndex(), 1);
  QComboBox Empty;
  Worker->SelectComboItem(&Empty, "DV1");
  EXPECT_EQ(Empty.currentIndex(), -1);
}

// Each accessor acts on its own kind: the check box state, the combo index and tooltip, the group
// box title, and a plain window's title.
TEST_F(AccessorTest, CheckedItemIndexHintAndCaptionReachTheirKinds) {
  QCheckBox Check;
  QComboBox Combo;
  Combo.addItems({"0", "1", "2"});
  QGroupBox Group;
  QWidget Window;
  Worker->SetChecked(&Check, true);
  Worker->SetItemIndex(&Combo, 2);
  Worker->SetHint(&Combo, "Valid Passcode between 0 and 65535");
  Worker->SetCaption(&Group, "Primary Variable (DV0)");
  Worker->SetCaption(&Window, "Qem Veltrano");
  EXPECT_TRUE(Check.isChecked());
  EXPECT_EQ(Combo.currentIndex(), 2);
  EXPECT_EQ(Combo.toolTip(), "Valid Passcode between 0 and 65535");
  EXPECT_EQ(Group.title(), "Primary Variable (DV0)");
  EXPECT_EQ(Window.windowTitle(), "Qem Veltrano");
}

// MessageDlg is called in the worker, so the box opens in the user-interface thread while the
// worker waits; the answerer clicks Yes or No and the worker receives mrYes or mrNo.
TEST_F(AccessorTest, MessageDlgReturnsTheButtonPressedInTheWorker) {
  for (auto [Button, Expected] : {std::pair{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}}) {
    TDialogAnswerer Answer([Button](QDialog& Dialog) {
      auto& Box = static_cast<QMessageBox&>(Dialog);
      EXPECT_EQ(Box.icon(), QMessageBox::Warning);
      EXPECT_EQ(Box.text(), "Write?");
      Box.button(Button)->click();
    });
    // Starts at mrNone, so an unanswered or unset result fails both rounds.
    uint16_t Result = mrNone;
    Worker->Run([&](TTestWorker& W) { Result = W.MessageDlg("Write?"); });
    EXPECT_EQ(Result, Expected);
  }
}

// The dialog opens with the default "4,000"; the answerer edits it to "4,012", and only an
// accepted dialog hands the entry back with true, a cancelled one leaves the default and returns
// false.
TEST_F(AccessorTest, InputQueryGivesTheEntryWhenConfirmedAndTheDefaultWhenCancelled) {
  for (bool Confirm : {true, false}) {
    TDialogAnswerer Answer([Confirm](QDialog& Dialog) {
      EXPECT_EQ(Dialog.windowTitle(), "Veltrano");
      auto* Edit = Dialog.findChild<QLineEdit*>();
      EXPECT_EQ(Edit->text(), "4,000");
      Edit->setText("4,012");
      Confirm ? Dialog.accept() : Dialog.reject();
    });
    std::string Text;
    // Starts at the opposite of the expected result, so a call that never assigned it fails.
    bool Confirmed = !Confirm;
    Worker->Run([&](TTestWorker& W) { Confirmed = W.InputQuery("Reading in mA", "4,000", Text); });
    EXPECT_EQ(Confirmed, Confirm);
    EXPECT_EQ(Text, Confirm ? "4,012" : "4,000");
  }
}

}  // namespace

WORKER_TEST_MAIN
