// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between Ravelio.DLL's exported routines and the ways it reaches ports. Each way is
// a backend: one file of this folder and one row of the table in CMakeLists.txt, from which the
// build makes the rows below and the backend lists of the programs' --help and manual pages.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ravelio {

// What the library offers the backend it makes, for what happens later in the run.
struct Host {
  // Tells a two-line message (a short line in Japanese, then the detail in English) once. The
  // library passes it on (standard error, then the caller's RavelioOnNotice) when the call that
  // told it has given up the library's lock, so a listener may call the library again.
  void (*tell)(const std::string& message);
  // Async-signal-safe: the backend's mapped bytes may no longer stand for the ports, so the
  // library must go the long way (TellNews) at its next call.
  void (*mappedBytesInDoubt)();
};

// What every backend keeps:
// - Threads: the library enters a backend from one call at a time. It holds one lock from the
//   start of a call that does not go through the mapped bytes until the backend's routine has
//   returned (ravelio.cpp), and makes the backend under it too, so a backend holds no lock of
//   its own for its state. The calls may come from different threads, one after another. Only
//   the mapped bytes (MappedBytes) are read and written by several threads at once, with no
//   lock, as another process may do.
// - Out: the byte is handed on before Out returns, as far as the backend's way goes: in the
//   shared bytes (sim), on the port's pins (parport, ioport), set on the lines by the kernel
//   (gpio), or written to the board's USB chip (ftdi), so that a following In of the same
//   device sees it.
// - In of an address the backend does not serve gives 0, and Out there does nothing; standard
//   error may say so once per address.
// - A device lost while in use (lines gone, a board unplugged) is told once through the host;
//   from then on it reads 0 at every address and writes do nothing, as the unplugged library
//   does, until the backend finds the device again (if it can).
class Backend {
 public:
  virtual ~Backend() = default;
  // The byte at the port, 0 to 255; never fails once the backend was made.
  virtual uint16_t In(uint16_t port) = 0;
  // Puts value on the port before returning (see above); never fails once the backend was made.
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // The mapped bytes that stand for the ports, when the backend is no more than that: callers
  // may then read and write them directly, and In and Out are no longer called. nullptr
  // otherwise, or once they stopped standing in.
  virtual volatile uint8_t* MappedBytes() { return nullptr; }
  // Tells, through the host, what happened since the last call (a space cut short and mended).
  // The library calls it before every call that does not go through the mapped bytes.
  virtual void TellNews() {}
  // True while something happened that TellNews has not told yet.
  virtual bool NewsPending() const { return false; }
};

// Makes the backend; nullptr and error (one line, English, for whoever mends it) when it cannot
// serve.
using BackendMaker = std::unique_ptr<Backend> (*)(const Host& host, std::string& error);

struct BackendRow {
  std::string_view name;     // as RAVELIO_BACKEND names it
  BackendMaker make;         // nullptr where this build has no such backend
  std::string_view summary;  // the Japanese line of its messages
  std::string_view help;     // what it reaches, in one English line
  std::string_view absent;   // why this build has none, when make is nullptr
};

// Every backend, the default first.
std::span<const BackendRow> BackendRows();

// The backend of the row that name names (the first row when name is empty); nullptr and error
// when there is none or it cannot serve. The error has two lines: the row's summary for the
// user, then the detail.
std::unique_ptr<Backend> MakeBackend(std::span<const BackendRow> rows, std::string_view name,
                                     const Host& host, std::string& error);

// The backend RAVELIO_BACKEND names, from BackendRows().
std::unique_ptr<Backend> MakeBackendFromEnvironment(const Host& host, std::string& error);

}  // namespace ravelio
