#pragma once
// A worker thread beside the Qt user-interface thread: created idle, resumed by the user-interface
// thread, idle again when it suspends itself, with a termination flag and synchronous calls into
// the user-interface thread.
//
// Nothing here ever makes the user-interface thread wait for the worker: Terminate() releases a
// worker that waits for a synchronous call, and a call not yet run when termination comes is
// dropped, so a window that is closing never deadlocks against the worker.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The message of ETerminateException.
inline constexpr char kTerminatedMessage[] = "Thread is terminiated.";

class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // User-interface thread: wakes an idle worker (the first call starts the thread). A resume of a
  // busy worker does nothing.
  void Resume();
  // True while the worker waits for Resume (also before the first one).
  bool Suspended() const;
  // Any thread: requests termination, wakes an idle worker and drops every synchronous call that
  // the user-interface thread has not started yet.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // Runs Method in the user-interface thread and waits for it; Method's exception is raised here.
  // Called in the user-interface thread, Method runs at once. Once termination is requested, a
  // call from the worker raises ETerminateException instead of running Method.
  void Synchronize(const std::function<void()>& Method);

  // Run in the user-interface thread when Execute has returned (skipped after termination, since
  // it is a synchronous call).
  std::function<void()> OnTerminate;

  static bool InMainThread();

  // Worker thread: waits Duration, or less once termination is requested.
  void Sleep(std::chrono::milliseconds Duration);

 protected:
  virtual void Execute() = 0;
  // Worker thread: goes idle until the next Resume or Terminate.
  void Suspend();
  // User-interface thread: terminates, and the object frees itself when Execute has returned (at
  // once when the thread never ran). The caller must not touch the object afterwards and does not
  // wait: the thread is joined at the end of the process.
  void FreeWhenDone();

 private:
  struct TSyncGate;
  void Run();

  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FSuspended = true;
  bool FStarted = false;
  bool FFinished = false;
  bool FFreeWhenDone = false;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
  std::shared_ptr<TSyncGate> FGate;
};
