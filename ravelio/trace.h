// SPDX-License-Identifier: GPL-3.0-or-later
// A recording of port accesses as a waveform file (see vcd_writer.h), cheap enough to sit on the
// fast path of InpB and OutB. Each thread puts its accesses, stamped with the processor's
// counter, into a ring of its own without a lock; a thread of the recorder empties the rings
// every 50 ms, turns the stamps into microseconds and writes the file.
#pragma once

#include <time.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ravelio/vcd_writer.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace ravelio {

class TraceRecorder {
 public:
  // How the recorder tells, from its own thread, that writing failed or accesses were lost: once
  // each, a two-line message (a short Japanese line, then the detail in English).
  using Tell = void (*)(const std::string& message);

  // Starts recording into path (see VcdWriter::Create for the files it refuses); nullptr and the
  // reason in error when it cannot. tell may be nullptr: TakeTrouble then gives the message.
  static std::unique_ptr<TraceRecorder> Start(const std::string& path, const std::string& title,
                                              Tell tell, std::string& error);
  // Writes what is left, up to now, and closes the file. No Record may run meanwhile or after.
  ~TraceRecorder();
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  // Notes an access; any thread may call it, at any time before the destructor.
  void Record(Access kind, uint16_t port, uint8_t value) {
    const uintptr_t self = ThreadPointer();
    const Seat& seat = seats_[SeatOf(self)];
    Ring* ring = seat.owner.load(std::memory_order_relaxed) == self
                     ? seat.ring.load(std::memory_order_relaxed)
                     : RingOf(self);
    const Event event{Stamp(), port, value, kind};
    if (ring) [[likely]] {
      ring->Push(event);
    } else {
      RecordShared(event);
    }
  }

  const std::string& Path() const { return path_; }
  // False once a write failed: the file then keeps what came before, and nothing more goes in.
  bool Writing() const { return !failed_.load(std::memory_order_acquire); }
  // The message about the last trouble (a failed write, lost accesses) once; empty otherwise.
  std::string TakeTrouble();

 private:
  struct Event {
    uint64_t stamp;
    uint16_t port;
    uint8_t value;
    Access kind;
  };
  // One producer (a thread, or whoever holds sharedLock_) and one consumer (the writer).
  struct Ring {
    static constexpr uint32_t kSize = 1u << 16;
    std::atomic<uint32_t> head{0};
    uint32_t room = 0;              // free places the producer knows of
    std::atomic<uint64_t> lost{0};  // accesses that found the ring full
    alignas(64) std::atomic<uint32_t> tail{0};
    alignas(64) Event events[kSize];

    void Push(const Event& event) {
      const uint32_t at = head.load(std::memory_order_relaxed);
      if (room == 0) [[unlikely]] {
        room = kSize - (at - tail.load(std::memory_order_acquire));
        if (room == 0) {
          lost.store(lost.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
          return;
        }
      }
      events[at % kSize] = event;
      --room;
      head.store(at + 1, std::memory_order_release);
    }
  };
  // A thread's ring, found by the thread's own pointer: no thread-local storage, which a library
  // loaded at run time reaches only through a call. A thread that ends leaves its ring to the
  // next one that gets its thread pointer.
  struct Seat {
    std::atomic<uintptr_t> owner{0};
    std::atomic<Ring*> ring{nullptr};
  };
  static constexpr int kSeats = 64;

  struct Calibration {
    uint64_t stamp = 0;
    int64_t nanoseconds = 0;
  };

  TraceRecorder() = default;

  static uintptr_t ThreadPointer() {
#if defined(__x86_64__)
    uintptr_t self;
    asm("mov %%fs:0, %0" : "=r"(self));
    return self;
#elif defined(__aarch64__)
    uintptr_t self;
    asm volatile("mrs %0, tpidr_el0" : "=r"(self));
    return self;
#else
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#endif
  }
  static int SeatOf(uintptr_t self) {
    return static_cast<int>((self * 0x9E3779B97F4A7C15ull) >> 58);  // 64 seats
  }
  static int64_t Nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
  }
  // The processor's counter where it runs at a constant rate, else the monotonic clock.
  uint64_t Stamp() const {
#if defined(__x86_64__)
    if (counter_) return __rdtsc();
#elif defined(__aarch64__)
    uint64_t ticks;
    asm volatile("mrs %0, cntvct_el0" : "=r"(ticks));
    return ticks;
#endif
    return static_cast<uint64_t>(Nanoseconds());
  }
  Calibration Now() const {
    return {Stamp(), Nanoseconds()};
  }

  [[gnu::noinline]] Ring* RingOf(uintptr_t self);
  [[gnu::noinline]] void RecordShared(const Event& event);
  void Run();
  void Drain();
  void Trouble(const std::string& message);

  std::string path_;
  Tell tell_ = nullptr;
  bool counter_ = false;
  std::array<Seat, kSeats> seats_;
  std::vector<std::unique_ptr<Ring>> rings_;  // under seatLock_
  std::mutex seatLock_;
  // For threads that found every seat taken.
  std::unique_ptr<Ring> shared_;
  std::mutex sharedLock_;

  // The writer's own.
  std::unique_ptr<VcdWriter> writer_;
  Calibration last_;
  int64_t origin_ = -1;  // nanoseconds of the first access
  uint64_t lostTold_ = 0;
  bool droppedTold_ = false;
  std::atomic<bool> failed_{false};
  std::vector<Event> batch_;

  std::mutex runLock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::string trouble_;  // under runLock_
  std::thread thread_;
};

// The recorder RAVELIO_TRACE asks for in this process: nullptr while there is none.
namespace detail {
inline std::atomic<TraceRecorder*> processTrace{nullptr};
}

// Starts the recorder of this process when RAVELIO_TRACE names a file (never in a process with
// raised rights); tell gets the message, once, when the file cannot be written. It stops at exit.
void StartTraceFromEnvironment(void (*tell)(const std::string& message));

// Notes an access of this process's port routines while a trace runs; else a load and a test.
inline void TraceAccess(Access kind, uint16_t port, uint8_t value) {
  if (TraceRecorder* trace = detail::processTrace.load(std::memory_order_acquire)) [[unlikely]]
    trace->Record(kind, port, value);
}

}  // namespace ravelio
