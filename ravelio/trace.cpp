// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/trace.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/raised_rights.h"

namespace ravelio {

namespace {

// Well inside the 100 ms that a recording may lag behind the program.
constexpr auto kFlushEvery = std::chrono::milliseconds(50);

// Whether the x86 time-stamp counter ticks at one rate whatever the processor's speed and sleep
// states do; the kernel says so in the flags of /proc/cpuinfo.
bool SteadyCounter() {
#if defined(__x86_64__)
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    // The added blank lets the last flag of the line match too, since both searches want a blank
    // on either side.
    line += ' ';
    return line.find(" constant_tsc ") != std::string::npos &&
           line.find(" nonstop_tsc ") != std::string::npos;
  }
#endif
  return false;
}

}  // namespace

std::unique_ptr<TraceRecorder> TraceRecorder::Start(const std::string& path,
                                                    const std::string& title, Tell tell,
                                                    std::string& error) {
  std::unique_ptr<VcdWriter> writer = VcdWriter::Create(path, title, error);
  if (!writer) return nullptr;
  std::unique_ptr<TraceRecorder> recorder(new TraceRecorder);
  recorder->path_ = path;
  recorder->tell_ = tell;
  recorder->counter_ = SteadyCounter();
  recorder->writer_ = std::move(writer);
  // Left uninitialised: a ring's pages are touched only as it fills.
  recorder->shared_.reset(new Ring);
  // Set before the thread starts, so that Drain can use it without a lock; stamps are converted by
  // their distance from it.
  recorder->last_ = recorder->Now();
  try {
    // The thread keeps a bare pointer to the recorder. That holds because the destructor joins the
    // thread, and handing on the unique_ptr does not move the object.
    recorder->thread_ = std::thread([self = recorder.get()] { self->Run(); });
  } catch (const std::system_error& failure) {
    error = "The trace " + path + " cannot be written: no thread for it (" + failure.what() + ").";
    return nullptr;
  }
  return recorder;
}

TraceRecorder::~TraceRecorder() {
  {
    // Under the lock, the flag cannot change between the thread's test and its sleep; otherwise
    // the notice could be missed and the stop wait for the 50 ms to run out.
    std::lock_guard<std::mutex> hold(runLock_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

// The slow path of Record: probes from the home seat and wraps around, say 62, 63, 0, 1. The first
// pass takes no lock; the second claims an empty seat under seatLock_. Gives nullptr when all 64
// belong to other threads.
TraceRecorder::Ring* TraceRecorder::RingOf(uintptr_t self) {
  const int home = SeatOf(self);
  for (int k = 0; k < kSeats; ++k) {
    const Seat& seat = seats_[(home + k) % kSeats];
    const uintptr_t owner = seat.owner.load(std::memory_order_acquire);
    if (owner == self) return seat.ring.load(std::memory_order_relaxed);
    // Seats are never emptied, so a thread seated further on would have taken this one first.
    if (owner == 0) break;
  }
  std::lock_guard<std::mutex> hold(seatLock_);
  for (int k = 0; k < kSeats; ++k) {
    Seat& seat = seats_[(home + k) % kSeats];
    const uintptr_t owner = seat.owner.load(std::memory_order_relaxed);
    if (owner == self) return seat.ring.load(std::memory_order_relaxed);
    if (owner != 0) continue;
    rings_.emplace_back(new Ring);
    seat.ring.store(rings_.back().get(), std::memory_order_relaxed);
    // Stored after the ring, with release, so that a probe that acquires this owner also sees its
    // ring.
    seat.owner.store(self, std::memory_order_release);
    return rings_.back().get();
  }
  return nullptr;
}

void TraceRecorder::RecordShared(const Event& event) {
  // The event was stamped before this lock, so stamps may enter the ring out of order; Drain sorts
  // them.
  std::lock_guard<std::mutex> hold(sharedLock_);
  shared_->Push(event);
}

void TraceRecorder::Run() {
  std::unique_lock<std::mutex> hold(runLock_);
  while (!wake_.wait_for(hold, kFlushEvery, [this] { return stopping_; })) {
    // Drain may call Trouble, which takes runLock_ itself and would deadlock if it were still held
    // here.
    hold.unlock();
    Drain();
    hold.lock();
  }
  hold.unlock();
  Drain();
}

void TraceRecorder::Drain() {
  if (failed_.load(std::memory_order_relaxed)) return;
  std::vector<Ring*> rings;
  {
    // Held just for copying the pointers, so a thread claiming a seat does not wait for the file.
    // Rings stay until the recorder goes, so the pointers remain valid.
    std::lock_guard<std::mutex> hold(seatLock_);
    for (const auto& ring : rings_) rings.push_back(ring.get());
  }
  rings.push_back(shared_.get());
  batch_.clear();
  uint64_t lost = 0;
  for (Ring* ring : rings) {
    const uint32_t head = ring->head.load(std::memory_order_acquire);
    uint32_t tail = ring->tail.load(std::memory_order_relaxed);
    // head and tail count on without being reduced, and may wrap at 32 bits because kSize divides
    // 2^32. From tail 65534 to head 65538 the places read are 65534, 65535, 0 and 1.
    for (; tail != head; ++tail) batch_.push_back(ring->events[tail % Ring::kSize]);
    // Gives the places back only once the events are copied; Push may overwrite them from here on.
    ring->tail.store(tail, std::memory_order_release);
    lost += ring->lost.load(std::memory_order_relaxed);
  }
  // Every stamp taken is older than this; the stamps since the last calibration map onto the
  // nanoseconds in between.
  const Calibration now = Now();
  // Nanoseconds per tick since the last calibration: 150,000,000 ticks in 50,000,000 ns give 1/3,
  // so a stamp 3000 ticks on lies 1000 ns on.
  const double rate = now.stamp > last_.stamp
                          ? static_cast<double>(now.nanoseconds - last_.nanoseconds) /
                                static_cast<double>(now.stamp - last_.stamp)
                          : 0.0;
  // The batch holds one ring after another, while the writer needs time to run forward across
  // threads. Equal stamps keep their order within a ring.
  std::stable_sort(batch_.begin(), batch_.end(),
                   [](const Event& a, const Event& b) { return a.stamp < b.stamp; });
  for (const Event& event : batch_) {
    // A stamp before the last calibration (taken, then published late) counts backwards from it.
    const auto since = static_cast<int64_t>(event.stamp - last_.stamp);
    const int64_t at = last_.nanoseconds + static_cast<int64_t>(static_cast<double>(since) * rate);
    if (origin_ < 0) origin_ = at;
    // An access published late may lie before origin_ and is then put at 0.
    writer_->Add(at > origin_ ? static_cast<uint64_t>(at - origin_) / 1000 : 0, event.kind,
                 event.port, event.value);
  }
  last_ = now;

  std::string error;
  const uint64_t until = origin_ >= 0 && now.nanoseconds > origin_
                             ? static_cast<uint64_t>(now.nanoseconds - origin_) / 1000
                             : 0;
  if (!writer_->Flush(until, error)) {
    failed_.store(true, std::memory_order_release);
    Trouble("信号の記録を書けなくなりました。\n" + error +
            " The recording stops; the file keeps what came before.");
    return;
  }
  // lost is a running total, so only the first loss is told: after 40, a rise to 90 just updates
  // lostTold_.
  if (lost > lostTold_) {
    if (lostTold_ == 0) {
      Trouble("信号の記録が追いつきません。\n" + std::to_string(lost) +
              " port accesses came faster than the trace " + path_ +
              " is written and are missing from it.");
    }
    lostTold_ = lost;
  }
  if (writer_->Dropped() > 0 && !droppedTold_) {
    droppedTold_ = true;
    Trouble("信号の記録に入らないポートがあります。\nThe trace " + path_ + " records " +
            std::to_string(VcdWriter::kMostPorts) +
            " ports at most; the accesses of the others are missing from it.");
  }
}

void TraceRecorder::Trouble(const std::string& message) {
  // Called before runLock_ is taken, so tell_ may itself call TakeTrouble.
  if (tell_) tell_(message);
  std::lock_guard<std::mutex> hold(runLock_);
  trouble_ = message;
}

std::string TraceRecorder::TakeTrouble() {
  std::lock_guard<std::mutex> hold(runLock_);
  return std::exchange(trouble_, {});
}

namespace {

// The recorder of the process lives until the static objects go at exit: first no access may
// reach it any more, then it writes what is left.
struct ProcessTrace {
  ~ProcessTrace() {
    detail::processTrace.store(nullptr, std::memory_order_release);
    recorder.reset();
  }
  std::unique_ptr<TraceRecorder> recorder;
};

// Standard error takes the detail line alone.
void TellOnStandardError(const std::string& message) {
  const std::size_t newline = message.find('\n');
  std::fprintf(stderr, "Ravelio.DLL: %s\n",
               (newline == std::string::npos ? message : message.substr(newline + 1)).c_str());
}

}  // namespace

void StartTraceFromEnvironment(void (*tell)(const std::string& message)) {
  const char* path = platform::PathSetting("RAVELIO_TRACE");
  if (!path || !*path) return;
  static ProcessTrace trace;
  // A second call leaves a running recorder alone; after a failed start it tries again.
  if (trace.recorder) return;
  std::string error;
  trace.recorder =
      TraceRecorder::Start(path,
                           std::string("Ravelio.DLL, ") + program_invocation_short_name +
                               ", process " + std::to_string(getpid()),
                           TellOnStandardError, error);
  if (!trace.recorder) {
    // tell hears only of a failed start and must not be nullptr; later troubles go to standard
    // error.
    tell("信号の記録ファイルを書けません。\n" + error + " The program goes on without a trace.");
    return;
  }
  // Published last, with release, so that TraceAccess finds a fully built recorder.
  detail::processTrace.store(trace.recorder.get(), std::memory_order_release);
}

}  // namespace ravelio
