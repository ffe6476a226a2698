// SPDX-License-Identifier: GPL-3.0-or-later
// The exported routines of Ravelio.DLL over the backend RAVELIO_BACKEND chooses.
#include "ravelio/ravelio.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ravelio/backend.h"

#define RAVELIO_EXPORT __attribute__((visibility("default")))

namespace {

// The detail line of a two-line message, for standard error, which stays in English.
std::string Detail(const std::string& message) {
  const std::size_t newline = message.find('\n');
  return newline == std::string::npos ? message : message.substr(newline + 1);
}

std::atomic<RavelioNoticeFn> noticeFn{nullptr};

void Deliver(const std::string& message) {
  std::fprintf(stderr, "Ravelio.DLL: %s\n", Detail(message).c_str());
  if (RavelioNoticeFn notice = noticeFn.load(std::memory_order_acquire)) notice(message.c_str());
}

// One call at a time enters the backend (backend.h): every call that does not go through the
// mapped bytes holds this lock while it settles the choice and calls the backend.
std::mutex backendLock;
// The messages the backend told during this thread's call, while the lock is held.
thread_local std::vector<std::string>* untold = nullptr;

// Holds the lock for one call, and hands the backend's messages to the caller's notice only
// once it is given up: a notice that calls InpB again then finds the library free.
class OneCallAtATime {
 public:
  OneCallAtATime() : hold_(backendLock) { untold = &messages_; }
  ~OneCallAtATime() {
    untold = nullptr;
    hold_.unlock();
    for (const std::string& message : messages_) Deliver(message);
  }
  OneCallAtATime(const OneCallAtATime&) = delete;
  OneCallAtATime& operator=(const OneCallAtATime&) = delete;

 private:
  std::unique_lock<std::mutex> hold_;
  std::vector<std::string> messages_;
};

// Later messages of the backend: standard error, and the caller's notice.
void TellLater(const std::string& message) {
  if (untold) {
    untold->push_back(message);
  } else {
    Deliver(message);
  }
}

// The backend's mapped bytes once the choice is made: InpB and OutB then read and write them with
// no call at all. nullptr before the first call, for backends without them, and while the
// backend has news to tell, so that the next call goes the long way and tells it.
std::atomic<volatile uint8_t*> mappedBytes{nullptr};

// May run inside a signal handler: a lock-free store only.
void ForgetMappedBytes() {
  mappedBytes.store(nullptr, std::memory_order_relaxed);
}

// Set once the choice is gone (the library unloaded, or the process ending): calls made after
// that, from another static's destructor, find the library unplugged.
std::atomic<bool> choiceGone{false};

struct Choice {
  // Chosen once, at the first call of any routine, under the lock.
  Choice() {
    static constexpr ravelio::Host kHost{TellLater, ForgetMappedBytes};
    backend = ravelio::MakeBackendFromEnvironment(kHost, error);
    if (!backend) {
      if (error.empty()) error = "The chosen backend cannot serve.";
      std::fprintf(stderr, "Ravelio.DLL runs unplugged: %s\n", Detail(error).c_str());
    } else {
      mapped = backend->MappedBytes() != nullptr;
    }
  }
  ~Choice() {
    choiceGone.store(true, std::memory_order_release);
    ForgetMappedBytes();
  }
  Choice(const Choice&) = delete;
  Choice& operator=(const Choice&) = delete;

  std::unique_ptr<ravelio::Backend> backend;
  std::string error;    // empty while the backend serves
  bool mapped = false;  // the backend is the simulated space's bytes and nothing more
};

const Choice& MakeChoice() {
  static const Choice choice;
  return choice;
}

// The start of the long way of InpB and OutB, under the lock: makes the choice at the first
// call, tells the backend's news since the last one, and puts the mapped bytes (back) in place
// for the calls that follow. nullptr while the library runs unplugged: writes do nothing, reads
// give 0.
ravelio::Backend* Settle() {
  if (choiceGone.load(std::memory_order_acquire)) return nullptr;
  const Choice& choice = MakeChoice();
  if (!choice.backend) return nullptr;
  ravelio::Backend& backend = *choice.backend;
  backend.TellNews();
  if (!choice.mapped) return &backend;
  volatile uint8_t* bytes = backend.MappedBytes();
  // Bytes that stopped standing for the ports leave the library unplugged.
  if (!bytes) return nullptr;
  mappedBytes.store(bytes, std::memory_order_release);
  // News that came in between is told at the next call.
  if (backend.NewsPending()) ForgetMappedBytes();
  return &backend;
}

// The choice for the routines that do not call the backend: made in turn with the others, so
// that a maker, too, is entered by one call at a time.
const Choice& MakeChoiceInTurn() {
  const OneCallAtATime hold;
  return MakeChoice();
}

[[gnu::noinline, gnu::cold]] int16_t InpBTheLongWay(uint16_t port) {
  const OneCallAtATime hold;
  ravelio::Backend* backend = Settle();
  return backend ? static_cast<int16_t>(backend->In(port)) : 0;
}

[[gnu::noinline, gnu::cold]] void OutBTheLongWay(uint16_t port, uint8_t value) {
  const OneCallAtATime hold;
  if (ravelio::Backend* backend = Settle()) backend->Out(port, value);
}

}  // namespace

extern "C" {

// The fast path: while the backend's mapped bytes stand for the ports, a call reads or writes
// them here, inline, with no lock and no call into the backend (SimBackend::In and Out never
// run then). Every other call goes the long way.
RAVELIO_EXPORT int16_t InpB(int16_t port) {
  if (volatile uint8_t* bytes = mappedBytes.load(std::memory_order_acquire)) [[likely]]
    return bytes[static_cast<uint16_t>(port)];
  return InpBTheLongWay(static_cast<uint16_t>(port));
}

RAVELIO_EXPORT void OutB(int16_t port, int16_t value) {
  if (volatile uint8_t* bytes = mappedBytes.load(std::memory_order_acquire)) [[likely]] {
    bytes[static_cast<uint16_t>(port)] = static_cast<uint8_t>(value);
    return;
  }
  OutBTheLongWay(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
}

RAVELIO_EXPORT void CHRVAL1(const char* text, int16_t* first, int16_t count) {
  if (!choiceGone.load(std::memory_order_acquire)) MakeChoiceInTurn();
  for (int16_t k = 0; k < count; ++k) first[k] = static_cast<unsigned char>(text[k]);
}

RAVELIO_EXPORT const char* RavelioStatus(void) {
  if (choiceGone.load(std::memory_order_acquire)) return nullptr;
  const Choice& choice = MakeChoiceInTurn();
  return choice.error.empty() ? nullptr : choice.error.c_str();
}

RAVELIO_EXPORT void RavelioOnNotice(RavelioNoticeFn notice) {
  noticeFn.store(notice, std::memory_order_release);
}

}  // extern "C"
