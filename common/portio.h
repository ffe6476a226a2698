// SPDX-License-Identifier: GPL-3.0-or-later
// The port I/O library Ravelio.DLL as the programs call it. The library is loaded at the first call
// of any of these routines; each routine is looked up by name at its own first call and then called
// straight through a stored pointer. When the library or a routine cannot be found, one message
// names the places tried; from then on writes do nothing and reads give 0.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace portio_detail {
using InpBFn = int16_t (*)(int16_t);
using OutBFn = void (*)(int16_t, int16_t);
using CHRVAL1Fn = void (*)(const char*, int16_t*, int16_t);
// Where each routine goes: its binder until its first call, then the library's own routine (or
// a stand-in that does nothing when there is none). Inline callers thus make one indirect call.
extern std::atomic<InpBFn> inpB;
extern std::atomic<OutBFn> outB;
extern std::atomic<CHRVAL1Fn> chrval1;
}  // namespace portio_detail

// The byte read from the I/O port, 0 to 255.
inline int16_t InpB(int16_t port) {
  return portio_detail::inpB.load(std::memory_order_acquire)(port);
}
// Writes the low byte of value to the I/O port before returning.
inline void OutB(int16_t port, int16_t value) {
  portio_detail::outB.load(std::memory_order_acquire)(port, value);
}
// first[k] = unsigned value of text[k] for k from 0 to count-1; nothing else changes.
inline void CHRVAL1(const char* text, int16_t* first, int16_t count) {
  portio_detail::chrval1.load(std::memory_order_acquire)(text, first, count);
}

// The environment variables that hold the library's paths: the library itself (RAVELIO_DLL), the
// file of its simulated space (RAVELIO_PORTS) and the trace of its accesses (RAVELIO_TRACE). A
// program that calls the routines above passes them to platform::RunProgram, which takes a relative
// one against the folder the program started in: the library is loaded, and its space opened, at
// the first port call, which may come long after the current folder has moved (lampmeter's file
// chooser moves it).
inline constexpr const char* kPortLibraryPaths[] = {"RAVELIO_DLL", "RAVELIO_PORTS",
                                                    "RAVELIO_TRACE"};

// Where the library is looked for, in order: $RAVELIO_DLL when set, "/ORVALD/Ravelio.DLL", then
// Ravelio.DLL beside the running program. In a process with raised rights (setuid, setgid, file
// capabilities) only the last.
std::vector<std::string> PortLibraryPlaces();

// Who tells the user that the library could not be loaded, that its backend cannot serve, or
// what happened to it later (its simulated space cut short). Each message has two lines: a short
// one in Japanese, then the detail in English. Standard error gets the detail whatever is set
// here; programs route the message to their message box. An empty notice: standard error alone.
void SetPortLibraryNotice(std::function<void(const QString&)> notice);

namespace platform {
class Desktop;
}
// A notice that shows the message in desktop's message box, with the exclamation icon, once the
// handler that made the port call has ended: no other event runs inside that handler, and a timed
// loop of port calls is not lengthened by the box.
std::function<void(const QString&)> PortNoticeAfterTheHandler(platform::Desktop& desktop);

// One binding of the library; the routines above use one for the whole process. It loads the
// first of its places that holds a library the user may trust: the file and each folder above
// it belong to root or to the user and no one else may write them (a sticky folder such as /tmp
// excepted); a place that fails this is skipped, and named with the reason if none loads.
class PortLibrary {
 public:
  explicit PortLibrary(std::vector<std::string> places);
  ~PortLibrary();
  PortLibrary(const PortLibrary&) = delete;
  PortLibrary& operator=(const PortLibrary&) = delete;

  int16_t InpB(int16_t port);
  void OutB(int16_t port, int16_t value);
  void CHRVAL1(const char* text, int16_t* first, int16_t count);

  // True once a load was tried and the library is in place.
  bool Loaded() const { return handle_ != nullptr; }

  using InpBFn = portio_detail::InpBFn;
  using OutBFn = portio_detail::OutBFn;
  using CHRVAL1Fn = portio_detail::CHRVAL1Fn;
  // The library's own routines once their first call found them; nullptr before or without.
  InpBFn BoundInpB() const { return inpB_; }
  OutBFn BoundOutB() const { return outB_; }
  CHRVAL1Fn BoundCHRVAL1() const { return chrval1_; }

 private:
  bool Load();
  void* Lookup(const char* name);

  std::vector<std::string> places_;
  void* handle_ = nullptr;
  bool tried_ = false;
  InpBFn inpB_ = nullptr;
  OutBFn outB_ = nullptr;
  CHRVAL1Fn chrval1_ = nullptr;
  bool inpBTried_ = false;
  bool outBTried_ = false;
  bool chrval1Tried_ = false;
};
