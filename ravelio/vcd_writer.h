// SPDX-License-Identifier: GPL-3.0-or-later
// A Value Change Dump of port accesses that logic-analyser viewers (PulseView, GTKWave) open: one
// 1-bit wire per line of each port, named after the port ("378H.d0", "379H.busy"), and for ports
// the program reads or writes a line that flips at every microsecond with a read ("379H.InpB")
// or a write ("378H.OutB"). Time is in microseconds.
//
// The file stays one the viewers open whenever the process ends, at any instant: the header has a
// fixed size, with a slot of its own for each port that is declared when the port is first seen
// (one small write, inside one 4 KiB block); the body is written in whole lines, none of which
// crosses a 4 KiB boundary, so that a write cut short by a kill or a full disk ends on a line end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/unique_fd.h"

namespace ravelio {

enum class Access : uint8_t {
  kRead,    // InpB: the value read
  kWrite,   // OutB: the value written
  kSample,  // the value seen by a program that watches the port: no InpB or OutB line
};

class VcdWriter {
 public:
  // Ports past this many are not recorded; Dropped() tells how many were refused.
  static constexpr int kMostPorts = 64;

  // Makes the file at path (mode 0600) and writes its header; nullptr and the reason (English, one
  // sentence with the path) in error when that fails. An existing file is replaced only when it is
  // the user's own (a regular file, not reached through a symbolic link, with one name and no
  // rights for others) and empty or a trace itself: a mistyped name must not wipe a file that
  // holds something else. The file is locked while written, so that two programs cannot fill it
  // at once. title goes in the header's version.
  static std::unique_ptr<VcdWriter> Create(const std::string& path, const std::string& title,
                                           std::string& error);

  // The wire names of the port's bit lines, bit 0 first: printer status ports name their lines
  // (busy, ack, paperout, select, error), other bits and ports are "d0" ... "d7" or "s0" ....
  static std::vector<std::string> LineNames(uint16_t port);

  // An access at micros, microseconds from the trace's start. Accesses come in time order; one
  // earlier than the last counts at the last one's time, or just after it. Within one microsecond
  // the lines show the last value, and the InpB and OutB lines flip once.
  void Add(uint64_t micros, Access kind, uint16_t port, uint8_t value);

  // Writes what was added, then the time untilMicros (when later than the last access), so that a
  // viewer shows the last values up to it. False, with the reason in error, once a write failed;
  // the file then ends at its last whole line and nothing more is written.
  bool Flush(uint64_t untilMicros, std::string& error);

  // Ports that were not recorded because kMostPorts were in the file already.
  int Dropped() const { return dropped_; }
  int Ports() const { return static_cast<int>(ports_.size()); }

 private:
  struct Port {
    uint16_t address = 0;
    int slot = 0;
    std::vector<std::string> names;
    bool reads = false, writes = false;  // it has InpB and OutB lines
    int shown = -1;                      // the value the file shows; -1 before the first
    bool readLine = false, writeLine = false;
    // This microsecond's accesses, not yet written.
    bool inStep = false;
    int value = 0;
    bool read = false, written = false;
    // What its header slot declares.
    bool declared = false, declaredReads = false, declaredWrites = false;
  };

  explicit VcdWriter(platform::UniqueFd file) : file_(std::move(file)) {}
  Port* Find(uint16_t address);
  void EndStep();
  void Line(std::string_view text);
  bool Declare(Port& port, std::string& error);
  bool WriteAt(const std::string& bytes, uint64_t offset, std::string& error);

  platform::UniqueFd file_;
  std::string path_;
  std::vector<Port> ports_;
  std::unordered_map<uint16_t, int> byAddress_;
  std::vector<int> stepPorts_;  // the ports with accesses at stepTime_
  uint64_t stepTime_ = 0;
  uint64_t writtenTime_ = 0;        // the last "#time" in the file ("#0" is the header's)
  bool writtenHasChanges_ = false;  // values follow it
  std::string body_;                // whole lines not yet written
  uint64_t bodyEnd_ = 0;            // the file's length once body_ is written
  bool failed_ = false;
  int dropped_ = 0;
};

}  // namespace ravelio
