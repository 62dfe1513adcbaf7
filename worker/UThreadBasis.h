#pragma once
// The worker's base: ending a job early (termination, Life List abort), handing a failed job's
// exception to the main window, and the accessors through which the worker reads and writes
// window controls. An accessor runs its body synchronously in the user-interface thread and
// raises the body's exception in the caller; called in the user-interface thread it runs at once.
// The arguments travel with each call, so a call made in the user-interface thread never disturbs
// one the worker has in flight.
//
// Control kinds are told apart by their Qt classes (ui/UControls.h): the first kind of a body's
// list that matches is acted on, any other control is ignored.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "hart/Exceptions.h"
#include "worker/UThread.h"

class QObject;
class QLabel;

// The buttons a message box returns.
enum TModalResult : uint16_t { mrNone = 0, mrYes = 6, mrNo = 7 };

inline constexpr char kAbortedMessage[] = "Thread is aborted.";

// The message of a caught exception ("" when it carries none).
std::string ExceptionMessage(const std::exception_ptr& E);

class TThreadBasis : public TThread {
 public:
  // Worker: raise ETerminateException once termination is requested, EAbortException while the
  // abort flag is set (the flag stays set; the job loop clears it).
  void CheckTerminated() const;
  void CheckAborted() const;
  // User-interface thread: stops the running Life List job after its current address.
  void Abort() { FAborted = true; }
  // Worker: keeps E for the main window and runs the failure callback synchronously.
  void HandleException(std::exception_ptr E);

  // Accessors (the texts are single-byte, shown as Latin-1).
  void SetText(QObject* Control, const std::string& Text);
  virtual void AddText(QObject* Control, const std::string& Text);
  void SetColor(QObject* Control, uint32_t Color, bool FontColor);
  void SetCaption(QObject* Control, const std::string& Text);
  void SetEnabled(QObject* Control, bool Enabled);
  void SetVisible(QObject* Control, bool Visible);
  bool GetVisible(QObject* Control);
  void SetHint(QObject* Control, const std::string& Text);
  std::string GetComboText(QObject* Control);
  int32_t GetItemIndex(QObject* Control);
  void SetItemIndex(QObject* Control, int32_t Index);
  void SetChecked(QObject* Control, bool Checked);
  void SelectComboItem(QObject* Control, const std::string& Text);
  // A warning box with Yes and No; mrYes or mrNo.
  uint16_t MessageDlg(const std::string& Text);
  // The input box captioned "Veltrano"; true when confirmed. Text is the entry when confirmed,
  // else Default.
  bool InputQuery(const std::string& Prompt, const std::string& Default, std::string& Text);

  // The progress text panel (the main window's status bar); may be none. Reached only in the
  // user-interface thread, and never after termination.
  QLabel* FStatusPanel = nullptr;
  // The main window's callback for a failed job; may be unset.
  std::function<void()> FOnException;
  // The exception that ended the last failed job.
  std::exception_ptr FLastException;

 protected:
  std::atomic<bool> FAborted{false};

  // Bodies, run in the user-interface thread.
  virtual void DoSetColor(QObject* Control, uint32_t Color, bool FontColor);
  virtual void DoSetText(QObject* Control, const std::string& Text);
  virtual void DoAddText(QObject* Control, const std::string& Text);
  virtual void DoSetEnabled(QObject* Control, bool Enabled);
  virtual void DoSetVisible(QObject* Control, bool Visible);
  virtual uint16_t DoMessageDlg(const std::string& Text);
  void DoSetCaption(QObject* Control, const std::string& Text);
  bool DoGetVisible(QObject* Control);
  void DoSetHint(QObject* Control, const std::string& Text);
  std::string DoGetComboText(QObject* Control);
  int32_t DoGetItemIndex(QObject* Control);
  void DoSetItemIndex(QObject* Control, int32_t Index);
  void DoSetChecked(QObject* Control, bool Checked);
  void DoSelectComboItem(QObject* Control, const std::string& Text);
  bool DoInputQuery(const std::string& Prompt, const std::string& Default, std::string& Text);
};
