#pragma once
// The device-job worker: owns the HART link and runs one job at a time in its own thread, between
// a before-job and an after-job step that switch the main window's controls. It forwards every
// device status to the main window, shows the write warning, and offers the accessors and dialogs
// that jobs use to reach the windows.
//
// Posting (user-interface thread, only while Suspended()): store the job's inputs, store the job
// in FJob, Resume(). Each resume runs one pass: before-job step, the job, the COM port stored when
// a device has been identified, after-job step, idle.
//
// Shutdown: ClosePortAndFree never waits for the worker. It cancels the link, which ends a
// pending exchange at once and starts no further attempt, and requests termination, which drops
// every call into the user-interface thread not yet run and makes every later one raise
// ETerminateException; the running job then unwinds in the worker thread, which frees the link
// and the worker itself. A loop current that the worker has fixed is released on its way out:
// once the job has unwound, the worker sends command 40 with 0 once (one attempt) before it ends;
// the process waits for it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hart/UComportHART.h"
#include "worker/UThreadBasis.h"

class QTimer;
namespace ConfigFile {
class TWriter;
}
namespace ConfigLine {
struct TSetting;
}

// One polling address's answer in a Life List run.
struct TLifeListAnswer {
  bool Inconsistent = false;  // a malformed or unexpected answer in this run
  int32_t PollingAddress = 0;
  std::string Tag;
  uint16_t ManufacturerId = 0;  // 0: no device at this address
  uint16_t DeviceType = 0;
  uint32_t DeviceId = 0;
  TDeviceStatus Status;
  std::string PVText;       // "<PV with 3 decimals> <unit>" or "NaN"
  std::string PercentText;  // 3 decimals, or "NaN"
  bool Last = false;        // this row ends the run
};
using TArrayLifeListAnswer = std::array<TLifeListAnswer, 16>;
using TLifeListAnswerEvent = std::function<void(TLifeListAnswer)>;

// The job slot. The user-interface thread stores a job only while the worker is idle; the lock
// keeps a store against that rule from tearing the job the worker is running.
class TJobSlot {
 public:
  using TJob = std::function<void()>;

  TJobSlot& operator=(TJob Job) {
    std::lock_guard<std::mutex> Lock(FLock);
    FJob = std::move(Job);
    return *this;
  }
  bool operator==(std::nullptr_t) const { return !Get(); }
  TJob Get() const {
    std::lock_guard<std::mutex> Lock(FLock);
    return FJob;
  }

 private:
  mutable std::mutex FLock;
  TJob FJob;
};

class TThreadVeltrano : public TThreadBasis, public ISearchSender {
 public:
  using TJob = TJobSlot::TJob;

  // User-interface thread. Opens the link on COM port ComNumber in up to 4 attempts, RetryPause
  // apart; the last attempt's exception leaves the constructor. Created idle unless StartRunning.
  TThreadVeltrano(bool StartRunning, std::function<void()> OnTerminate,
                  std::function<void()> OnException, int ComNumber,
                  std::chrono::milliseconds RetryPause = std::chrono::milliseconds(2000));
  ~TThreadVeltrano() override;

  // User-interface thread, while idle: switches the link to another port (no HART exchange; the
  // addressed device stays). A port that cannot be opened raises; the link's port stays closed.
  void SetComNumber(int ComNumber);
  // User-interface thread, while idle: addresses the device at Address (command 0).
  void SelectLifeListDevice(uint8_t Address);
  // User-interface thread: halts the worker wherever it is, without waiting; the link and the
  // worker are freed once the running job (if any) has unwound. The caller forgets the worker.
  void ClosePortAndFree();
  // User-interface thread, while idle: stores Job in the job slot and resumes the worker.
  void PostJob(void (TThreadVeltrano::*Job)());

  // ---- Progress and questions (ISearchSender for the link's search) ----
  void ShowProgress(const std::string& Text) override;
  // 1 "&Rescan 0", 2 "&Scan 1 - 15", 0 "&Cancel" or closed.
  uint8_t AskUser(const std::string& Text) override;
  // Text, two carriage returns, "Do you want to continue?"; mrYes or mrNo.
  uint16_t Confirm(const std::string& Text);
  // The input box captioned "Veltrano"; Text is the entry when confirmed, else Default.
  bool InputValue(const std::string& Prompt, const std::string& Default, std::string& Text);

  // ---- Main-window controls ----
  void SetEditText(QObject* Control, const std::string& Text);
  // A memo's whole text with lines separated by CR LF.
  std::string GetEditText(QObject* Control);
  bool GetChecked(QObject* Control);
  bool GetEnabled(QObject* Control);
  void SetCheckedClean(QObject* Control, bool Checked);
  void SetItemIndexClean(QObject* Control, int32_t Index);
  // None: every field of the active page is taken as the device value; else that control.
  void ClearModified(QObject* Control);
  bool IsModified(QObject* Control);
  void SetProgressPosition(QObject* Control, int32_t Position);
  void AddDynamicVariableChoice(const std::string& Name);
  // Selects Name in one mapping list; a name the list does not offer is appended to it first, so
  // that the list shows what the device holds.
  void SelectDynamicVariable(QObject* List, const std::string& Name);
  // Highlights Life List row Row; -1 highlights none.
  void SetScanRow(int8_t Row);

  // ---- Response log ----
  void ClearProtocol();
  void ShowProtocolLine(const std::string& Text);
  bool ProtocolContains(const std::string& Text);

  // -- life list jobs begin --
  // Polls addresses 0..15 with command 0 and delivers one row per address to OnLifeListAnswer.
  void JobScanLifeList();
  // Re-reads the devices listed in FLifeList by their long addresses and delivers their rows.
  void JobRefreshLifeList();
  // -- life list jobs end --

  // -- direct command job begin --
  // Sends FDirectFrame unchanged and shows the answer in the Direct Command window.
  void JobDirectCommand();
  // -- direct command job end --

  // -- identification jobs begin --
  // Search (Reidentify false) or re-read (true) the device and show its identity.
  void IdentifyDevice(bool Reidentify);
  // Captions and layout of the family-dependent controls.
  void AdaptToDeviceFamily(uint8_t Family);
  void JobSearchAndReadAll();
  void JobIdentifyAndReadAll();
  // The Identification tab: the five reads, then every field taken as the device value.
  void ReadIdentificationTab();
  void ReadLoopConfiguration();
  void ReadTagDescriptorDate();
  void ReadLongTag();
  void ReadMessage();
  void ReadFinalAssemblyNumber();
  // Writes the marked fields; reads the tab again when the device refused a write.
  void JobWriteIdentificationTab();
  void WriteLoopConfiguration();
  // Force: write although no field of the block is marked.
  void WriteTagDescriptorDate(bool Force);
  void WriteLongTag();
  void WriteMessage();
  void WriteFinalAssemblyNumber();
  // -- identification jobs end --

  // -- analog output jobs begin --
  void JobReadAnalogOutputTab();
  // The live values only: PV, sensor limits, loop current and percent of range.
  void JobRefreshAnalogOutput();
  // Writes the marked alarm selection and range values; reads the tab again when refused.
  void JobWriteAnalogOutputTab();
  // The current PV becomes the upper (lower) range value.
  void JobSetFloaterPVUpperRange();
  void JobSetFloaterPVLowerRange();
  // The device variables mapped to PV, SV, TV and QV (command 50).
  void ReadDynamicVariableCodes(uint8_t& PV, uint8_t& SV, uint8_t& TV, uint8_t& QV);
  void ReadPrimaryValue();
  // Also keeps the limits in FPVUpperLimit and FPVLowerLimit for WritePVRangeValues.
  void ReadPVLimits();
  void ReadLoopCurrentAndPercent();
  void ReadDeviceInformation();
  void WriteAlarmSelection();
  void WritePVRangeValues();
  // Raises when Value lies outside Minimum..Maximum; the bounds themselves pass.
  static void CheckRange(const std::string& Name, float Value, float Minimum, float Maximum);
  // The configuration change counter into the Others tab.
  void ReadConfigurationChangeCounter();
  // A device value as shown: fixed notation with 3 decimals and the locale's separator.
  static std::string FloatText(float Value);
  // A field's text as a float (locale's separator); anything else raises EConvertError.
  static float FloatOfText(const std::string& Text);
  // -- analog output jobs end --
  // -- configuration file jobs begin --
  // Reads the device and writes its configuration into FFileName.
  void JobSaveConfiguration();
  // Applies the configuration file FFileName to the device, line by line.
  void JobLoadConfiguration();
  // Key, the separator and Value as one line. A value holding the separator or a line break could
  // not be read back whole: it is written up to that character, and the Response log says so.
  void WriteConfigLine(ConfigFile::TWriter& F, const std::string& Key, const std::string& Value);
  void WriteConfigBool(ConfigFile::TWriter& F, const std::string& Key, bool Value);
  // -- configuration file jobs end --
  // -- production test begins --
  // The end-of-line test: log FFileName, two configuration files beside it, today's date and the
  // factory defaults stored.
  void JobTestDevice();
  // -- production test ends --

  // -- device variables jobs begin --
  void JobReadDeviceVariablesTab();
  // The device variables' values only.
  void JobRefreshDeviceVariables();
  // Writes the marked fields, then reads values and offsets again in the units now in force.
  void JobWriteDeviceVariablesTab();
  void ReadDeviceVariables();
  void ReadOffset();
  void ReadDamping();
  void ReadDynamicVariableAssignments();
  void WriteDynamicVariableAssignments();
  void WriteOffset();
  void WriteDamping();
  void WriteUnits();
  // -- device variables jobs end --

  // -- others jobs begin --
  void JobReadOthersTab();
  // Passcode, protection and enables; then the tab read again (at once when the device refused).
  void JobWriteOthersTab();
  void JobResetConfigurationChangedFlag();
  void ReadProtectionMode();
  // The enable boxes by firmware revision and device family (command 210).
  void ReadDeviceVariableEnable();
  void ChangePasscode();
  void WriteProtectionMode();
  void WriteDeviceVariableEnable();
  // The Identification tab's firmware revision; a text that is no integer raises.
  int32_t FirmwareRevision();
  // -- others jobs end --

  // -- maintenance jobs begin --
  // Fixes the loop current at the combo box's value of the Loop Test window and shows the echo.
  void JobLoopTest();
  void JobLeaveFixedCurrentMode();
  void JobDATrim();
  // Command 211, then the device identified and the Identification tab read again.
  void JobRestoreFactoryDefaults();
  // Fixes the loop current at Current mA; the device's echo, -1.0 when it sent none.
  float FixLoopCurrent(float Current);
  // Command 40 with 0; a not-a-number echo is only shown as progress text.
  void LeaveFixedCurrentMode();
  // -- maintenance jobs end --

  // -- diagnostics jobs begin --
  // Firmware and diagnostics, then the diagnostics timer armed for the next read.
  void JobReadDiagnosticsTab();
  // Diagnostics, then the timer armed again.
  void JobRefreshDiagnostics();
  void ReadFirmwareVersion();
  // Command 207 (MALVEN only) and command 33.
  void ReadDiagnostics();
  // The layout part of AdaptToDeviceFamily (user-interface thread).
  void DoAdaptToDeviceFamily();
  // -- diagnostics jobs end --

  // ---- Link events (thread of the exchange) ----
  void ComportHARTDeviceStatus(TComportHART& Sender, TDeviceStatus Status);
  void ComportHARTDataWritten(TComportHART& Sender);

  // Job slot and job inputs: written by the user-interface thread only while the worker is idle.
  TJobSlot FJob;
  std::string FDirectFrame;
  std::string FFileName;
  std::string FConfigSeparator;
  // The passcode the devices accept for a protection change in their delivered state.
  uint16_t FDefaultProtectionPasscode = 0;
  // The Life List window's row handler, run in the user-interface thread.
  TLifeListAnswerEvent OnLifeListAnswer;
  TArrayLifeListAnswer FLifeList;
  // Read and written by the user-interface thread only while the worker is idle.
  std::unique_ptr<TComportHART> FComportHART;
  bool FConnected = false;
  // The port failed under a job (or could not be opened again): it is opened anew before the
  // next job. While set, no device is addressed.
  bool FPortLost = false;
  bool FRefreshAllowed = true;
  // A diagnostics read succeeded: the after-job step arms the cycle's next read.
  bool FArmDiagnostics = false;
  float FPVUpperLimit = 0;
  float FPVLowerLimit = 0;
  TDeviceStatus FDeviceStatus;
  // Hides the write warning 14000 ms after the last write command (user-interface thread; gone
  // once the worker is closing).
  QTimer* FWriteWarningTimer = nullptr;

 protected:
  void Execute() override;
  void DoSetText(QObject* Control, const std::string& Text) override;
  void DoSetVisible(QObject* Control, bool Visible) override;
  uint16_t DoMessageDlg(const std::string& Text) override;

 private:
  void RunPass(bool First);
  void RunJob();
  void EndStoppedPass(std::exception_ptr Failure);
  std::exception_ptr PortLost(const EPortLost& E);
  void ReopenPort();
  void BeforeJob();
  void AfterJob();
  void StoreComPort();
  void WriteWarningTimerTimer();
  static std::string ComPortPath(int ComNumber);
  // -- configuration file jobs begin --
  void SaveIdentification(ConfigFile::TWriter& F);
  void SaveAnalogOutput(ConfigFile::TWriter& F);
  void SaveDeviceVariables(ConfigFile::TWriter& F);
  void SaveDeviceVariable(ConfigFile::TWriter& F, uint8_t Number, const TDeviceVariable& Variable);
  void SaveOthers(ConfigFile::TWriter& F);
  void SaveDeviceStatus(ConfigFile::TWriter& F);
  void LoadConfigLine(const std::string& Text);
  void ApplyConfigSetting(const ConfigLine::TSetting& Setting);
  void LoadRangeValue(const ConfigLine::TSetting& Setting);
  void LoadDeviceVariableSetting(const ConfigLine::TSetting& Setting);
  void LoadDynamicVariable(const ConfigLine::TSetting& Setting);
  // -- configuration file jobs end --
  // -- production test begins --
  void RunDeviceTest(ConfigFile::TWriter& Log, const std::string& FileName);
  void SaveAtFixedCurrent(float Current, const std::string& FileName);
  // -- production test ends --
  // -- life list jobs begin --
  void ScanAddress(uint8_t Address, TLifeListAnswer& Row);
  void RefreshEntry(TLifeListAnswer& Entry);
  void ReadLifeListValues(TLifeListAnswer& Row);
  void DeliverLifeListRow(const TLifeListAnswer& Row);
  // -- life list jobs end --
  // -- identification jobs begin --
  void PutFieldText(QObject* Control, const std::string& Text);
  // -- identification jobs end --
  // -- maintenance jobs begin --
  // Asks for the meter reading and trims with Trim until the user confirms the output; false
  // when the user cancelled (the fixed current has then been left).
  struct TTrimStep;
  bool TrimUntilConfirmed(const TTrimStep& Step);
  // Worker thread, once terminating: a loop current this program fixed is released with one
  // exchange, so that closing the program never leaves the loop fixed.
  void ReleaseHeldCurrent() noexcept;
  // Set from the first command 40 that fixes a current until a command 40 with 0 was answered.
  std::atomic<bool> FCurrentFixed{false};
  // -- maintenance jobs end --
  // -- diagnostics jobs begin --
  void ShowDiagnosticsData(const TDiagnosticsData& Data);
  void ShowDiagnosticsVariable(const TDeviceVariable& Variable, QObject* Value, QObject* Unit);
  // -- diagnostics jobs end --

  int FComNumber;
};

// The one worker; none before the main window connects and after it has closed.
extern TThreadVeltrano* ThreadVeltrano;
