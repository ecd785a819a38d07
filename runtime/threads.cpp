/*
 * Counts holds per number in one static table: a number is in use exactly while its map entry
 * exists, so freeing it means erasing the entry. StartThread holds the number and makes it current
 * around the body, then returns after the body has finished. The table has no lock, so calls must
 * all come from one thread.
 */
#include "runtime/threads.h"

#include <map>

namespace vsk::ui {

namespace {
struct ThreadTable {
  std::map<int, int> holds;  // thread number -> holds on it (2 and up)
  int current = kFrameThread;
};
ThreadTable& Table() {
  static ThreadTable t;
  return t;
}
void Acquire(int n) {
  if (n > kFrameThread) ++Table().holds[n];
}
void Release(int n) {
  if (n <= kFrameThread) return;
  auto& holds = Table().holds;
  auto it = holds.find(n);
  if (it != holds.end() && --it->second <= 0) holds.erase(it);
}
}  // namespace

int CurrentThread() { return Table().current; }

int StartThread(const std::function<void()>& body) {
  auto& holds = Table().holds;
  int n = kFrameThread + 1;
  while (holds.count(n)) ++n;
  ThreadHold hold(n);
  {
    ThreadScope scope(n);
    if (body) body();
  }
  return n;
}

bool ThreadRunning(int n) { return n == kFrameThread || Table().holds.count(n) > 0; }

std::vector<int> RunningThreads() {
  std::vector<int> out;
  for (const auto& [n, count] : Table().holds) out.push_back(n);
  return out;
}

ThreadHold::ThreadHold(int thread) : thread_(thread) { Acquire(thread_); }
ThreadHold::ThreadHold(const ThreadHold& other) : thread_(other.thread_) { Acquire(thread_); }
ThreadHold& ThreadHold::operator=(const ThreadHold& other) {
  if (this != &other) {
    // Acquires before releasing, so moving between two holds on the same number cannot drop its
    // count to zero and free it midway.
    Acquire(other.thread_);
    Release(thread_);
    thread_ = other.thread_;
  }
  return *this;
}
ThreadHold::~ThreadHold() { Release(thread_); }
void ThreadHold::reset() {
  Release(thread_);
  thread_ = 0;
}

ThreadScope::ThreadScope(int thread) : saved_(Table().current) { Table().current = thread; }
ThreadScope::~ThreadScope() { Table().current = saved_; }

}  // namespace vsk::ui
