#pragma once
// Run-time "threads": every command the frame starts runs as its own procedure
// with a number of its own. All of them run on the one GUI thread; the number
// is what the program sees (a scanner's InstanceNumber, its placement section).
// The frame is thread 1; each started command takes the lowest free number from
// 2 on and keeps it while its body runs and while any window opened under it
// (every WindowProcedure holds its thread) is still open.
#include <functional>
#include <vector>

namespace vsk::ui {

inline constexpr int kFrameThread = 1;

// The number of the procedure whose code runs now (1 outside any command).
int CurrentThread();

// Starts a command: takes the lowest free number >= 2, runs body with it as the
// current thread, and returns the number. The number is free again once body
// has returned and every ThreadHold taken on it has been released.
int StartThread(const std::function<void()>& body);

// True while thread n is in use (1 always is).
bool ThreadRunning(int n);
// The numbers in use from 2 on, in increasing order.
std::vector<int> RunningThreads();

// Keeps a thread number in use while the hold lives (copies hold it too).
class ThreadHold {
 public:
  ThreadHold() = default;
  explicit ThreadHold(int thread);
  ThreadHold(const ThreadHold& other);
  ThreadHold& operator=(const ThreadHold& other);
  ~ThreadHold();
  int thread() const { return thread_; }
  void reset();

 private:
  int thread_ = 0;
};

// Makes thread n the current one until the scope ends (code that runs later for
// a procedure, such as a window's close handling, runs as that procedure).
class ThreadScope {
 public:
  explicit ThreadScope(int thread);
  ~ThreadScope();
  ThreadScope(const ThreadScope&) = delete;
  ThreadScope& operator=(const ThreadScope&) = delete;

 private:
  int saved_;
};

}  // namespace vsk::ui
