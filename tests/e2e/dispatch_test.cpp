// The main window's dispatch around a found device: tab changes, Save on tabs without a write
// job, the calibration question, busy Refresh, the maintenance questions, the file menus and the
// docked Response log.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "e2e/ProgramFixture.h"
#include "ui/UFormProtokoll.h"

namespace e2e {
namespace {

using DispatchTest = ProgramTest;

// The question asked when a tab with marked entries is left; a No keeps the current tab and a Yes
// lets the switch go ahead.
const char kDiscard[] = "Entries have been modified.";
// Asked before a Save that changes an offset on a revision 4 device, and before the DA trim on the
// Maintenance tab.
const char kCalibration[] = "This function will affect the sensor calibration";

// Reads one key from the program's settings store under the organization and application names
// shown; a key that was never written gives an empty string.
QString Stored(const QString& Key) {
  return QSettings(QStringLiteral("Talvor"), QStringLiteral("Veltrano")).value(Key).toString();
}

// An edited tag survives a trip to Maintenance and back still marked. Maintenance has no write
// job, so Save there only reports an unknown tab.
TEST_F(DispatchTest, MarkedIdentificationTabIsLeftWithoutQuestionAndSaveOnMaintenanceFails) {
  sim::SimDevice& Device = AddDevice();
  Start();
  TFormMain& M = *FormMain;
  Retype(M.EditTag, "KEEP");

  // Maintenance has nothing to read, so Refresh is off while Save stays on.
  PickTab(TFormMain::PageMaintenance);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageMaintenance);
  EXPECT_FALSE(M.ButtonRefresh->isEnabled());
  EXPECT_TRUE(M.ButtonSave->isEnabled());
  Dialogs().Expect("Unknown tab selected", "OK");
  Click(M.ButtonSave);

  // The count of command 13 before the return shows that going back to Identification sends no
  // read of its own.
  const unsigned Reads = Device.CommandCount(13);
  PickTab(TFormMain::PageIdentification);
  EXPECT_EQ(M.EditTag->text(), "KEEP");
  EXPECT_TRUE(Marked(M.EditTag));
  EXPECT_TRUE(M.ButtonSave->isEnabled());
  EXPECT_TRUE(M.ButtonRefresh->isEnabled());
  EXPECT_EQ(Device.CommandCount(13), Reads) << "returning to the tab reads nothing";
}

// Only a Yes lets the tab change. Even then the marks stay, since nothing read the left tab again.
TEST_F(DispatchTest, LeavingAMarkedTabAsksWhetherToDiscard) {
  AddDevice();
  Start();
  TFormMain& M = *FormMain;
  PickTab(TFormMain::PageAnalogOutput);
  SetControlColor(M.EditPVUpperRangeValue, clModified);

  Dialogs().Expect(kDiscard, "No");
  PickTab(TFormMain::PageOthers);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageAnalogOutput);

  Dialogs().Expect(kDiscard, "Yes");
  PickTab(TFormMain::PageOthers);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageOthers);
  EXPECT_TRUE(Marked(M.EditPVUpperRangeValue)) << "marks stay until the tab is read again";
}

// Each round visits one tab, comes back, edits the tag and saves. This proves every tab, including
// one whose read timed out, leaves Save working on Identification.
TEST_F(DispatchTest, EditsAreMarkedAndSavedAfterAVisitToEveryTab) {
  sim::SimDevice& Device = AddDevice();
  Start();
  TFormMain& M = *FormMain;
  struct Visit {
    int Page;
    bool ReadFails;
  };
  // Tabs with a read, tabs without one (Maintenance; Diagnostics until it has its own) and a
  // read that fails.
  for (const Visit V :
       {Visit{TFormMain::PageAnalogOutput, false}, Visit{TFormMain::PageDeviceVariables, false},
        Visit{TFormMain::PageMaintenance, false}, Visit{TFormMain::PageOthers, false},
        Visit{TFormMain::PageDiagnostics, false}, Visit{TFormMain::PageAnalogOutput, true}}) {
    // Names the visited tab in any failure message, with " failing" added for the round whose read
    // times out.
    SCOPED_TRACE(M.PageControl->tabText(V.Page).toStdString() + (V.ReadFails ? " failing" : ""));
    if (V.ReadFails) {
      // One unanswered request makes this tab's read end in a timeout, which the program reports
      // with a Timeout message.
      Line().AddFault({sim::FaultKind::Silence, 1, 1, 0});
      Dialogs().Expect("Timeout", "OK");
    }
    PickTab(V.Page);
    PickTab(TFormMain::PageIdentification);
    // A different tag per round, for example "TAB3" for page 3, so the device check cannot pass on
    // an earlier round's value.
    const QString Tag = QStringLiteral("TAB%1").arg(V.Page);
    Retype(M.EditTag, Tag);
    EXPECT_TRUE(Marked(M.EditTag));
    ASSERT_TRUE(M.ButtonSave->isEnabled());
    Click(M.ButtonSave);
    EXPECT_EQ(QString::fromStdString(Device.State().Tag).trimmed(), Tag);
  }
  // The Timeout message was really shown, and no expected dialog was left unused.
  EXPECT_TRUE(Dialogs().AllAnswered());
}

// One row of the calibration question: the device's software revision, whether the offset or the
// damping field is marked, and whether the question is expected.
struct CalibrationCase {
  const char* Name;
  uint8_t SoftwareRevision;
  bool OffsetMarked;
  bool Asked;
};
// Makes gtest print only the row's name in place of its bytes.
void PrintTo(const CalibrationCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CalibrationTest : public ProgramTest,
                        public ::testing::WithParamInterface<CalibrationCase> {};

// ConfirmCalibrationChange returns true when no question comes up. When the question is asked it
// is answered No, so the result must equal !Asked.
TEST_P(CalibrationTest, SaveOnDeviceVariablesAsksBeforeChangingAnOffset) {
  const CalibrationCase& Case = GetParam();
  sim::DeviceConfig Config;
  Config.SoftwareRevision = Case.SoftwareRevision;
  AddDevice(Config);
  Start();
  TFormMain& M = *FormMain;
  PickTab(TFormMain::PageDeviceVariables);
  SetControlColor(Case.OffsetMarked ? M.EditDV1Offset : M.EditDV0Damping, clModified);
  if (Case.Asked) Dialogs().Expect(kCalibration, "No");
  EXPECT_EQ(M.ConfirmCalibrationChange(), !Case.Asked);
}

// Only revision 4 asks, and only for a marked offset. Revision 5 with an offset, and revision 4
// with only damping, pass without a question.
INSTANTIATE_TEST_SUITE_P(Revisions, CalibrationTest,
                         ::testing::Values(CalibrationCase{"Revision4Offset", 4, true, true},
                                           CalibrationCase{"Revision5Offset", 5, true, false},
                                           CalibrationCase{"Revision4Damping", 4, false, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Slowed answers keep the first Refresh job running. The handler called a second time meanwhile
// only sets the busy status.
TEST_F(DispatchTest, RefreshWhileAJobRunsSaysDeviceBusy) {
  AddDevice();
  Start();
  TFormMain& M = *FormMain;
  Line().AddFault({sim::FaultKind::SlowAnswer, -1, 1, 300});
  QTest::mouseClick(M.ButtonRefresh, Qt::LeftButton);
  // The mouse click has already started a job, so this direct call finds the worker busy.
  M.ButtonRefreshClick();
  EXPECT_EQ(M.LMDStatusPanel1->text(), "Device busy");
  WaitIdle();
  // After the slow job ends, its results are still shown, so the second call did not break into
  // it.
  EXPECT_EQ(M.EditManufacturerID->text(), "42 (0x2A)") << "the running job was not disturbed";
}

// In multidrop mode with no device chosen, Refresh hides and empties the log and does nothing
// else.
TEST_F(DispatchTest, RefreshInMultidropModeWithoutASelectedDeviceOnlyClosesTheLog) {
  sim::SimDevice& Device = AddDevice();
  Start();
  TFormMain& M = *FormMain;
  M.MenuSettingsMultiDrop->trigger();
  // A line put into the log first, so the emptiness check after Refresh proves the log was
  // cleared.
  FormProtokoll->AddLine(std::string("Cmd: 13 - earlier line"));
  FormProtokoll->show();
  // No command 0 may follow, so Refresh identifies no device in this mode.
  const unsigned Identifications = Device.CommandCount(0);
  const QString Tag = M.EditTag->text();

  Click(M.ButtonRefresh);
  EXPECT_FALSE(FormProtokoll->isVisible());
  EXPECT_TRUE(FormProtokoll->IsEmpty());
  EXPECT_EQ(Device.CommandCount(0), Identifications);
  EXPECT_EQ(M.EditTag->text(), Tag) << "the page is not cleared";
  EXPECT_FALSE(Tag.isEmpty());
}

TEST_F(DispatchTest, LifeListClosedWithoutAChoiceLeavesMarkingOn) {
  AddDevice();
  Start();
  TFormMain& M = *FormMain;
  M.MenuSettingsMultiDrop->trigger();
  // Polls every 5 ms for the modal life list. The first ticks stop the scan by clicking Stop, and
  // a later tick rejects the list.
  QTimer Closer;
  QObject::connect(&Closer, &QTimer::timeout, [] {
    if (QApplication::activeModalWidget() != FormMultidropLifeList) return;
    // The list scans as it opens: stop the scan, then close the list without a choice.
    if (FormMultidropLifeList->ButtonRescan->text() == "Stop")
      FormMultidropLifeList->ButtonRescan->click();
    else
      FormMultidropLifeList->reject();
  });
  Closer.start(5);
  M.MenuRescan->trigger();
  WaitIdle();
  // Change tracking stays on although no device was chosen.
  EXPECT_TRUE(M.FChangeTrackingActive);
  // A scan leaves no device addressed: the tabs wait for a choice in the list.
  EXPECT_FALSE(M.PageControl->isEnabled());
  EXPECT_FALSE(M.ButtonSave->isEnabled());
}

// A revision 2 device keeps the Diagnostics tab reachable, but it shows the firmware hint and
// blocks the device test.
TEST_F(DispatchTest, RefreshOnADisabledDiagnosticsTabShowsTheFirmwareHint) {
  sim::DeviceConfig Config;
  Config.SoftwareRevision = 2;
  AddDevice(Config);
  Start();
  TFormMain& M = *FormMain;
  PickTab(TFormMain::PageDiagnostics);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageDiagnostics);
  EXPECT_TRUE(M.LabelDiagnosticsFirmwareHint->isVisibleTo(M.TabDiagnostics));
  EXPECT_FALSE(M.ButtonTestDevice->isEnabled());
  EXPECT_TRUE(M.ButtonRefresh->isEnabled());
}

// The DA trim stops at the first No, so the reference-meter question is never asked. A Cancel on
// the factory-defaults warning stays on Others, and a Restore ends on Identification.
TEST_F(DispatchTest, MaintenanceQuestionsEndAtTheFirstNo) {
  AddDevice();
  Start();
  TFormMain& M = *FormMain;
  PickTab(TFormMain::PageMaintenance);
  Dialogs().Expect(kCalibration, "No");
  Click(M.ButtonDATrim);
  EXPECT_EQ(Dialogs().Seen().size(), 1u) << "the reference-meter question is not asked";

  PickTab(TFormMain::PageOthers);
  Dialogs().Expect("WARNING!", "Cancel");
  Click(M.ButtonRestoreFactoryDefaults);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageOthers);
  Dialogs().Expect("WARNING!", "Restore");
  Click(M.ButtonRestoreFactoryDefaults);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageIdentification);
}

// ChooseFile arranges the file dialog's answer and gives back the name the program proposed. A No
// to the overwrite question stores nothing, and a Yes stores the path and hands it to the worker
// thread.
TEST_F(DispatchTest, SaveConfigAsProposesANameAndAsksBeforeReplacingAFile) {
  sim::DeviceConfig Config;
  Config.DeviceId = 815;
  AddDevice(Config);
  Start();
  TFormMain& M = *FormMain;
  // The folder and the file in it are removed when the test ends.
  QTemporaryDir Folder;
  const QString Existing = Folder.filePath("tank4.csv");
  // An empty file at the chosen path, so the overwrite question comes up.
  QFile(Existing).open(QIODevice::WriteOnly);

  const auto Proposed = ChooseFile(Existing);
  Dialogs().Expect("File already exists.", "No");
  M.MenuSaveConfigAs->trigger();
  WaitIdle();
  const QString Name = QFileInfo(*Proposed).fileName();
  // The proposed name holds the device ID 815, then eight digits, optionally a space and six more
  // digits.
  EXPECT_TRUE(QRegularExpression("^HART-Dev 815_\\d{8}( \\d{6})?\\.csv$").match(Name).hasMatch())
      << Name.toStdString();
  EXPECT_EQ(QFileInfo(*Proposed).absolutePath(), QDir::homePath()) << "nothing stored: home";
  EXPECT_EQ(Stored("Forms/SaveConfigDialog.File"), "");

  PickTab(TFormMain::PageMaintenance);
  ChooseFile(Existing);
  Dialogs().Expect("File already exists.", "Yes");
  M.MenuSaveConfigAs->trigger();
  WaitIdle();
  EXPECT_EQ(Stored("Forms/SaveConfigDialog.File"), Existing);
  EXPECT_EQ(ThreadVeltrano->FFileName, Existing.toStdString());
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageIdentification);

  // The third save proposes the folder stored by the second save.
  const auto Again = ChooseFile(Existing);
  Dialogs().Expect("File already exists.", "No");
  M.MenuSaveConfigAs->trigger();
  WaitIdle();
  EXPECT_EQ(QFileInfo(*Again).absolutePath(), Folder.path()) << "the folder last used";
}

// With no device found, both file menus are dead. Calling their handlers directly opens no dialog,
// so only the two start messages were seen.
TEST_F(DispatchTest, FileMenusDoNothingWithoutAnIdentifiedDevice) {
  Dialogs().Expect("No supported HART device found on address 0!", "Cancel");
  Dialogs().Expect("No supported HART device was found.", "OK");
  Start();
  EXPECT_FALSE(FormMain->MenuSaveConfigAs->isEnabled());
  FormMain->MenuSaveConfigAsClick(FormMain->MenuSaveConfigAs);
  FormMain->MenuLoadConfigClick();
  QApplication::processEvents();
  // No file dialog is left open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Dialogs().Seen().size(), 2u) << "no dialog and no message";
}

TEST_F(DispatchTest, ResponseLogFollowsTheMainWindow) {
  AddDevice();
  Start();
  TFormMain& M = *FormMain;
  M.move(220, 130);
  QApplication::processEvents();
  const QRect Frame = M.frameGeometry();
  // The log sits directly under the main window. Its top edge is frame top plus height, the first
  // row below the frame, because QRect::bottom() is top + height - 1.
  EXPECT_EQ(FormProtokoll->pos(), QPoint(Frame.left(), Frame.top() + Frame.height()));
}

}  // namespace
}  // namespace e2e
