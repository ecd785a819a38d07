#pragma once
// The thread driver every reader of many records shares: pieces 0 .. count-1
// of the work made on several threads, each into a slot of its own, and
// handed on in order on the calling thread, so the result is the same as from
// one thread. A few pieces per thread are in flight at most. Each wait is on
// one slot's flag or on the count of pieces handed on (futex waits that wake
// only who waits on them), never on one shared condition.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace vsk {

// makeWorker() gives each thread its state (its own files and writers);
// render(state, c, slot) makes piece c into slot; deliver(c, slot) hands it
// on and returns false to end the work after it. Slots are made as
// makeSlot() gives them, two per thread. Threads that cannot be started are
// done without; with none, the calling thread makes each piece itself.
// Returns the number of threads that worked (0: the calling thread alone).
template <class MakeSlot, class MakeWorker, class Render, class Deliver>
int RunPiecesInOrder(int jobs, std::int64_t count, MakeSlot makeSlot, MakeWorker makeWorker, Render render,
                     Deliver deliver) {
  using SlotPtr = decltype(makeSlot());
  jobs = static_cast<int>(std::clamp<std::int64_t>(count, 1, std::max(jobs, 1)));
  const std::int64_t window = 2 * static_cast<std::int64_t>(jobs);
  struct alignas(64) Held {
    SlotPtr slot;
    std::atomic<int> ready{0};
  };
  std::vector<Held> held(static_cast<std::size_t>(window));
  for (Held& h : held) h.slot = makeSlot();
  std::atomic<std::int64_t> next{0};
  std::atomic<std::int64_t> handed{0};  // pieces handed on; past count when the work ends early
  std::atomic<bool> stop{false};
  auto work = [&]() {
    auto state = makeWorker();
    for (;;) {
      const std::int64_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= count || stop.load(std::memory_order_relaxed)) return;
      // Room in the window: piece c - window has been handed on.
      for (std::int64_t h = handed.load(std::memory_order_acquire); c >= h + window;
           h = handed.load(std::memory_order_acquire)) {
        if (stop.load(std::memory_order_relaxed)) return;
        handed.wait(h, std::memory_order_acquire);
      }
      if (stop.load(std::memory_order_relaxed)) return;
      Held& slot = held[static_cast<std::size_t>(c % window)];
      render(*state, c, *slot.slot);
      slot.ready.store(1, std::memory_order_release);
      slot.ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (int j = 0; j < jobs; ++j) threads.emplace_back(work);
  } catch (const std::system_error&) {
  }
  decltype(makeWorker()) own{};
  if (threads.empty()) own = makeWorker();
  for (std::int64_t c = 0; c < count; ++c) {
    Held& slot = held[static_cast<std::size_t>(c % window)];
    if (threads.empty()) {
      render(*own, c, *slot.slot);
    } else {
      while (slot.ready.load(std::memory_order_acquire) == 0) slot.ready.wait(0, std::memory_order_acquire);
    }
    const bool more = deliver(c, *slot.slot);
    slot.ready.store(0, std::memory_order_relaxed);
    if (!more) {
      stop.store(true, std::memory_order_relaxed);
      handed.store(count + window, std::memory_order_release);
      handed.notify_all();
      break;
    }
    handed.fetch_add(1, std::memory_order_release);
    handed.notify_all();  // wakes only the threads that wait for room
  }
  for (std::thread& t : threads) t.join();
  return static_cast<int>(threads.size());
}

}  // namespace vsk
