#include "worker/UThread.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <vector>

#include "hart/Exceptions.h"

namespace {

// Threads whose objects free themselves; joined when the process ends, so that no worker is still
// unwinding while the program's static objects are destroyed.
class TDetachedThreads {
 public:
  ~TDetachedThreads() {
    for (std::thread& Thread : FThreads) Thread.join();
  }
  void Adopt(std::thread Thread) {
    std::lock_guard<std::mutex> Lock(FLock);
    FThreads.push_back(std::move(Thread));
  }

 private:
  std::mutex FLock;
  std::vector<std::thread> FThreads;
};

TDetachedThreads& DetachedThreads() {
  static TDetachedThreads Threads;
  return Threads;
}

}  // namespace

// Joins the worker and the user-interface thread for synchronous calls. Shared with every call in
// flight, so that a call still queued in the user-interface thread outlives the thread object.
struct TThread::TSyncGate {
  enum class TState { Queued, Running, Finished, Dropped };
  struct TRequest {
    std::function<void()> Method;
    std::exception_ptr Error;
    TState State = TState::Queued;
  };

  std::mutex Lock;
  std::condition_variable Done;
  bool Closed = false;

  void Close() {
    {
      std::lock_guard<std::mutex> Guard(Lock);
      Closed = true;
    }
    Done.notify_all();
  }

  // User-interface thread. A request dropped by its caller, or queued when the gate closed, is
  // never run.
  void Run(TRequest& Request) {
    {
      std::lock_guard<std::mutex> Guard(Lock);
      if (Closed || Request.State != TState::Queued) return;
      Request.State = TState::Running;
    }
    try {
      Request.Method();
    } catch (...) {
      Request.Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> Guard(Lock);
      Request.State = TState::Finished;
    }
    Done.notify_all();
  }
};

TThread::TThread() : FGate(std::make_shared<TSyncGate>()) {}

TThread::~TThread() {
  Terminate();
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach();
  else
    FThread.join();
}

bool TThread::InMainThread() {
  const QCoreApplication* App = QCoreApplication::instance();
  return App && QThread::currentThread() == App->thread();
}

void TThread::Resume() {
  std::lock_guard<std::mutex> Lock(FLock);
  if (FTerminated || !FSuspended) return;
  FSuspended = false;
  if (!FStarted) {
    FStarted = true;
    FThread = std::thread(&TThread::Run, this);
    return;
  }
  FWake.notify_all();
}

bool TThread::Suspended() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FSuspended;
}

void TThread::Suspend() {
  std::unique_lock<std::mutex> Lock(FLock);
  FSuspended = true;
  FWake.wait(Lock, [this] { return !FSuspended || FTerminated; });
}

void TThread::Sleep(std::chrono::milliseconds Duration) {
  std::unique_lock<std::mutex> Lock(FLock);
  FWake.wait_for(Lock, Duration, [this] { return FTerminated.load(); });
}

void TThread::Terminate() {
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FTerminated = true;
  }
  FWake.notify_all();
  FGate->Close();
}

void TThread::Synchronize(const std::function<void()>& Method) {
  if (InMainThread()) {
    Method();
    return;
  }
  using TState = TSyncGate::TState;
  std::shared_ptr<TSyncGate> Gate = FGate;
  auto Request = std::make_shared<TSyncGate::TRequest>();
  Request->Method = Method;
  std::unique_lock<std::mutex> Lock(Gate->Lock);
  // Posting under the gate's lock: once the gate is closed nothing more reaches the event queue,
  // so nothing is posted to an application that is going away.
  if (Gate->Closed) throw ETerminateException(kTerminatedMessage);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [Gate, Request] { Gate->Run(*Request); }, Qt::QueuedConnection);
  // A call already running is waited for (it runs in the user-interface thread, which never waits
  // for us); a queued one is given up when the gate closes.
  Gate->Done.wait(Lock, [&] {
    return Request->State == TState::Finished || (Gate->Closed && Request->State == TState::Queued);
  });
  if (Request->State != TState::Finished) {
    Request->State = TState::Dropped;
    throw ETerminateException(kTerminatedMessage);
  }
  Lock.unlock();
  if (Request->Error) std::rethrow_exception(Request->Error);
}

void TThread::FreeWhenDone() {
  Terminate();
  bool FreeNow;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FFreeWhenDone = true;
    FreeNow = !FStarted || FFinished;
    if (FThread.joinable()) DetachedThreads().Adopt(std::move(FThread));
  }
  if (FreeNow) delete this;
}

void TThread::Run() {
  try {
    Execute();
    if (OnTerminate) Synchronize(OnTerminate);
  } catch (const ETerminateException&) {
  }
  bool FreeNow;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FFinished = true;
    FreeNow = FFreeWhenDone;
  }
  if (FreeNow) delete this;
}
