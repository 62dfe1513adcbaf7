#pragma once
// The main window: start-up, settings, connection and shutdown; change marking, page clearing
// and key filters; the status bar's response text and status lamp.

#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>

#include "hart/UComportHART.h"
#include "ui/UControls.h"
#include "ui/UIniFile.h"
#include "ui_UFormMain.h"

class TFormMain : public QMainWindow, public Ui::FormMain {
  Q_OBJECT

 public:
  // PortRetryPause: the pause between the worker's attempts to open the port. IniFileName: the
  // read-only INI file; empty means "TalvorVeltrano.ini" in the program's folder.
  explicit TFormMain(QWidget* Parent = nullptr,
                     std::chrono::milliseconds PortRetryPause = std::chrono::milliseconds(2000),
                     const QString& IniFileName = QString());
  ~TFormMain() override;

  // Page indexes of PageControl.
  enum {
    PageIdentification,
    PageAnalogOutput,
    PageDeviceVariables,
    PageMaintenance,
    PageOthers,
    PageDiagnostics
  };

  // --- Start-up, settings, connection and shutdown ---
  void Connect();
  // The worker's failure callback: shows the message of the exception that ended the job.
  void ThreadException();
  void ThreadTerminate() {}
  // The HART modem's port failed under a job: nothing of the device stays on show, and Refresh
  // (like Device > Rescan) searches anew through the port opened again.
  void ShowPortLost();
  // The after-job step: a status text that the job's own reports would have covered is shown.
  void JobEnded();
  void MenuRescanClick();
  void MenuPortSelectionClick();
  void MenuSettingsMultiDropClick();
  void MenuSettingsAutoRefreshClick(QAction* Item);
  void AboutClick();
  void LMDStatusBarDblClick();

  // --- Change marking, page clearing and key filters ---
  void CheckModified(QWidget* Control);
  void MarkTextModified(QWidget* Control, const QString& Old, const QString& New);
  void MarkCheckBoxModified(QWidget* Control, bool Old, bool New);
  void MarkComboModified(QWidget* Control, int Old, int New);
  void MarkFloatModified(QWidget* Control, float New, float Old);
  // Takes the control's content as its last device value and clears its mark.
  void AcceptControl(QWidget* Control);
  // AcceptControl on every device field of the active page.
  void AcceptPage();
  // A device field of the active page carries the mark.
  bool IsAnyModified() const;
  void ClearPage(int PageIndex);
  // Key filters: Key is the typed character; 0 drops it.
  static void EditKeyPressPackedAscii(char& Key);
  static void EditKeyPressLatin(char& Key);
  static void EditKeyPressIntPositiv(char& Key);
  static void EditKeyPressFloat(char& Key);
  void EditManufacturerIDChange();
  void EditDeviceCodeChange();

  // --- Status display ---
  void ShowDeviceStatus(const TDeviceStatus& Status);
  // The three-button question of the device search; 1 "&Rescan 0", 2 "&Scan 1 - 15", 0 cancel.
  uint8_t AdvTaskDialogZeroRetry(const QString& Content);

  // -- dispatch begin --
  // Which control or timer posts which job (ui/UFormMainDispatch.cpp). ConnectDispatch wires
  // them once, from the constructor.
  void ConnectDispatch();
  void ButtonRefreshClick();
  void ButtonSaveClick();
  bool ConfirmCalibrationChange();
  void PageControlChanging(bool& AllowChange);
  void PageControlChange();
  void TimerRefreshTimer();
  void TimerDiagnosticsTimer();
  void ButtonSetFloaterPVUpperRangeClick();
  void ButtonSetFloaterPVLowerRangeClick();
  void ButtonConfigChangedResetClick();
  void ButtonLoopTestClick();
  void ButtonDATrimClick();
  void ButtonRestoreFactoryDefaultsClick();
  // Sender: MenuSaveConfigAs or ButtonTestDevice.
  void MenuSaveConfigAsClick(QObject* Sender);
  void ButtonTestDeviceClick();
  void MenuLoadConfigClick();
  void ButtonDirectCMDClick();
  // The main window has moved: the Response log follows under it.
  void WMMove();
  // A tab change now under way is the user's (not the program's).
  bool FUserPicksTab = false;
  // -- dispatch end --

  // Status bar panels: panel 0 hosts the status lamp, panel 1 the text.
  QWidget* LMDStatusPanel0;
  QFrame* LMDPanelStatusIndicator;
  TLMDStatusPanel* LMDStatusPanel1;
  QTimer* TimerRefresh;
  QTimer* TimerDiagnostics;

  int FNumberOfAttempts = 3;
  QString FFilePrefix;
  bool FMultidrop = false;
  // Last device values: what the device last reported or accepted for each editable field.
  uint16_t FLastPollingAddress = 0;
  uint16_t FLastAlarmSelection = 0;
  bool FLastLoopCurrentMode = false;
  bool FLastProtectionMode = false;
  QString FLastTag;
  QString FLastLongTag;
  QString FLastDescriptor;
  QString FLastMessage;
  QString FLastDate;
  QString FLastFinalAssemblyNo;
  float FLastPVUpperRange = 0;
  float FLastPVLowerRange = 0;
  std::array<uint16_t, 4> FLastDVUnit{};
  std::array<float, 2> FLastDVOffset{};
  std::array<float, 2> FLastDVDamping{};
  std::array<uint16_t, 4> FLastDynamicVariable{};
  std::array<bool, 3> FLastEnableDV{};
  bool FChangeTrackingActive = false;
  bool FAutoRefreshDisabled = true;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  void FormShow();
  int StoredComPort() const;
  void EndProgram();
  // Shows the Life List; closed with OK, the selected device is identified. True for OK.
  bool ShowLifeList();
  void ShowNoDeviceSelected();
  void PostSearch();
  void ShowDeviceStatusWindow();
  QList<QAction*> AutoRefreshItems() const;
  // Frees RegistryTool and MessageDialog.
  void FreeGlobals();
  void FormClose();
  void CreateStatusBar();
  void WireChangeHandlers();
  void ComboBoxChange(QWidget* Sender);
  void CheckBoxClick(QWidget* Sender);
  void EditOnChange(QWidget* Sender);
  // The controls of a page that AcceptPage and IsAnyModified walk.
  QList<QWidget*> PageFields(int PageIndex, bool ForMarks) const;
  static int IntOfText(const QString& Text);
  float FloatOfText(const QString& Text) const;

  std::chrono::milliseconds FPortRetryPause;
  QString FIniFileName;
  // Status panel 1's text once the running job has ended; empty for none.
  QString FStatusAfterJob;
  // -- dispatch begin --
  void PageControlSwitched(int Index);
  int FPageIndex = 0;  // the page shown before the current tab change
  // -- dispatch end --
  QString FTaskDialogTitle = QStringLiteral("Talvor Veltrano");
  bool FShown = false;
  bool FClosed = false;  // the closing steps have run
  QHash<QObject*, void (*)(char&)> FKeyFilters;
};

extern TFormMain* FormMain;
