// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/vcd_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "ravelio/printer_ports.h"
#include "ravelio/private_file.h"

namespace ravelio {

namespace {

// The header: a prefix, one declaration slot a port, the middle that ends the definitions and
// opens the initial values, one initial-value slot a port, and the tail that closes them. Each
// part is padded with blanks and ends on a line end; no slot crosses a 4 KiB boundary, so that
// rewriting one is a single write the kernel never cuts in two.
constexpr uint64_t kPrefix = 512;
constexpr uint64_t kDeclarationSlot = 512;
constexpr uint64_t kMiddle = 512;
constexpr uint64_t kValueSlot = 64;
constexpr uint64_t kTail = 64;
constexpr uint64_t kPorts = VcdWriter::kMostPorts;
constexpr uint64_t kDeclarationsAt = kPrefix;
constexpr uint64_t kMiddleAt = kDeclarationsAt + kPorts * kDeclarationSlot;
constexpr uint64_t kValuesAt = kMiddleAt + kMiddle;
constexpr uint64_t kHeaderSize = kValuesAt + kPorts * kValueSlot + kTail;
constexpr uint64_t kBlock = 4096;
static_assert(kBlock % kDeclarationSlot == 0 && kBlock % kValueSlot == 0 && kValuesAt % 64 == 0);

// Lines past the eight bits: the ones that flip at reads and at writes.
constexpr int kReadLine = 8;
constexpr int kWriteLine = 9;
constexpr int kLinesAPort = 10;

// What marks a file as one of these traces, which may be replaced.
constexpr char kSignature[] = "\n$version\n\tORVALD ";

std::string Padded(std::string text, uint64_t size) {
  if (text.size() >= size) text.resize(size - 1);
  text.append(size - 1 - text.size(), ' ');
  text += '\n';
  return text;
}

// VCD identifiers: printable characters from '!' on, shortest first.
std::string Id(int slot, int line) {
  int n = slot * kLinesAPort + line;
  std::string id;
  do {
    id += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n > 0);
  return id;
}

std::string AddressText(uint16_t port) {
  char text[8];
  std::snprintf(text, sizeof text, "%XH", static_cast<unsigned>(port));
  return text;
}

// "#123": the time of the values that follow.
std::string TimeLine(uint64_t micros) {
  char text[24];
  std::snprintf(text, sizeof text, "#%llu", static_cast<unsigned long long>(micros));
  return text;
}

std::string Reason(int error) {
  return std::strerror(error);
}

}  // namespace

std::vector<std::string> VcdWriter::LineNames(uint16_t port) {
  // A DOS/V status port has the printer's five status lines, bit 7 the start switch's; PC-98's
  // names the start switch's bit alone.
  static const char* const kDosVStatus[8] = {"s0",     "s1",       "s2",  "error",
                                             "select", "paperout", "ack", "busy"};
  const std::optional<StatusLine> status = StatusLineAt(port);
  std::vector<std::string> names;
  for (int bit = 0; bit < 8; ++bit) {
    if (status && status->bit == 7) {
      names.emplace_back(kDosVStatus[bit]);
    } else if (status && bit == status->bit) {
      names.emplace_back("busy");
    } else {
      names.push_back(std::string(1, status ? 's' : 'd') + static_cast<char>('0' + bit));
    }
  }
  return names;
}

std::unique_ptr<VcdWriter> VcdWriter::Create(const std::string& path, const std::string& title,
                                             std::string& error) {
  const auto fail = [&](const std::string& what, int why) {
    error = "The trace " + path + " cannot be " + what + ": " + Reason(why) + ".";
    return nullptr;
  };
  const auto refuse = [&](const std::string& why) {
    error = "The trace " + path + " is refused: " + why + ".";
    return nullptr;
  };
  if (path.empty()) return refuse("its name is empty");
  // A trace tells what the program did at its ports: for the user's eyes alone.
  struct stat info {};
  platform::UniqueFd file = OpenPrivateFile(
      path, {"The trace", "others may read or write it", "others may read or write it"}, info,
      error);
  if (!file.Ok()) return nullptr;
  if (info.st_nlink != 1) return refuse("it is a file with more than one name (hard links)");
  if (info.st_size != 0) {
    char head[kPrefix + 1] = {};
    const ssize_t got = pread(file.Get(), head, kPrefix, 0);
    if (got < 0) return fail("read", errno);
    if (std::strncmp(head, "$date", 5) != 0 || !std::strstr(head, kSignature)) {
      return refuse("it holds something other than a trace, and is left as it is");
    }
  }
  if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return refuse("another program is writing it");
    return fail("locked", errno);
  }
  if (ftruncate(file.Get(), 0) != 0) return fail("emptied", errno);

  char date[64] = "unknown";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
  std::string header = Padded(std::string("$date\n\t") + date + "\n$end" + kSignature + title +
                                  "\n$end\n$timescale 1 us $end\n$scope module ORVALD $end",
                              kPrefix);
  for (uint64_t k = 0; k < kPorts; ++k) header += Padded({}, kDeclarationSlot);
  header += Padded("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars", kMiddle);
  for (uint64_t k = 0; k < kPorts; ++k) header += Padded({}, kValueSlot);
  header += Padded("$end", kTail);

  std::unique_ptr<VcdWriter> writer(new VcdWriter(std::move(file)));
  writer->path_ = path;
  writer->bodyEnd_ = kHeaderSize;
  if (!writer->WriteAt(header, 0, error)) {
    // Half a header is no trace.
    (void)!ftruncate(writer->file_.Get(), 0);
    return nullptr;
  }
  return writer;
}

VcdWriter::Port* VcdWriter::Find(uint16_t address) {
  if (auto found = byAddress_.find(address); found != byAddress_.end()) {
    return found->second < 0 ? nullptr : &ports_[found->second];
  }
  if (ports_.size() >= kMostPorts) {
    byAddress_.emplace(address, -1);
    ++dropped_;
    return nullptr;
  }
  Port port;
  port.address = address;
  port.slot = static_cast<int>(ports_.size());
  port.names = LineNames(address);
  byAddress_.emplace(address, port.slot);
  ports_.push_back(std::move(port));
  return &ports_.back();
}

void VcdWriter::Add(uint64_t micros, Access kind, uint16_t address, uint8_t value) {
  if (failed_) return;
  if (micros > stepTime_) {
    EndStep();
    stepTime_ = micros;
  }
  Port* port = Find(address);
  if (!port) return;
  if (!port->inStep) {
    port->inStep = true;
    stepPorts_.push_back(port->slot);
  }
  port->value = value;
  if (kind == Access::kRead) {
    port->read = port->reads = true;
  } else if (kind == Access::kWrite) {
    port->written = port->writes = true;
  }
}

void VcdWriter::EndStep() {
  std::string lines;
  for (const int slot : stepPorts_) {
    Port& port = ports_[slot];
    for (int bit = 0; bit < 8; ++bit) {
      const int now = (port.value >> bit) & 1;
      if (port.shown >= 0 && ((port.shown >> bit) & 1) == now) continue;
      lines += static_cast<char>('0' + now) + Id(slot, bit) + '\n';
    }
    port.shown = port.value;
    if (port.read) {
      port.readLine = !port.readLine;
      lines += static_cast<char>('0' + port.readLine) + Id(slot, kReadLine) + '\n';
    }
    if (port.written) {
      port.writeLine = !port.writeLine;
      lines += static_cast<char>('0' + port.writeLine) + Id(slot, kWriteLine) + '\n';
    }
    port.inStep = port.read = port.written = false;
  }
  stepPorts_.clear();
  if (lines.empty()) return;
  // A step may come no later than the last time written: an access stamped before a flush but
  // published after it. It takes that time when nothing changed there yet (the time was only the
  // end of a flush), else the microsecond after, so that no flip merges with another.
  uint64_t at = stepTime_;
  if (at <= writtenTime_) at = writtenHasChanges_ ? writtenTime_ + 1 : writtenTime_;
  if (at > writtenTime_) {
    Line(TimeLine(at));
    writtenTime_ = at;
  }
  writtenHasChanges_ = true;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    Line(std::string_view(lines).substr(start, end - start));
    start = end + 1;
  }
}

void VcdWriter::Line(std::string_view text) {
  // A line that would cross a block boundary starts the next block; blanks fill the rest.
  const uint64_t at = bodyEnd_ + body_.size();
  const uint64_t room = kBlock - at % kBlock;
  if (text.size() + 1 > room) {
    body_.append(room - 1, ' ');
    body_ += '\n';
  }
  body_.append(text);
  body_ += '\n';
}

bool VcdWriter::Declare(Port& port, std::string& error) {
  const std::string prefix = AddressText(port.address) + ".";
  std::string declarations;
  std::string values;
  const auto declare = [&](int line, const std::string& name, char initial) {
    declarations += "$var wire 1 " + Id(port.slot, line) + " " + prefix + name + " $end\n";
    values += initial + Id(port.slot, line) + "\n";
  };
  for (int bit = 0; bit < 8; ++bit) declare(bit, port.names[bit], 'x');
  if (port.reads) declare(kReadLine, "InpB", '0');
  if (port.writes) declare(kWriteLine, "OutB", '0');
  declarations.pop_back();
  values.pop_back();
  // The declaration before the first value that uses it.
  if (!WriteAt(Padded(declarations, kDeclarationSlot),
               kDeclarationsAt + static_cast<uint64_t>(port.slot) * kDeclarationSlot, error) ||
      !WriteAt(Padded(values, kValueSlot),
               kValuesAt + static_cast<uint64_t>(port.slot) * kValueSlot, error)) {
    return false;
  }
  port.declared = true;
  port.declaredReads = port.reads;
  port.declaredWrites = port.writes;
  return true;
}

bool VcdWriter::Flush(uint64_t untilMicros, std::string& error) {
  if (failed_) {
    error = "The trace " + path_ + " is no longer written.";
    return false;
  }
  EndStep();
  if (!body_.empty() && untilMicros > writtenTime_) {
    Line(TimeLine(untilMicros));
    writtenTime_ = untilMicros;
    writtenHasChanges_ = false;
  }
  for (Port& port : ports_) {
    const bool current =
        port.declared && port.declaredReads == port.reads && port.declaredWrites == port.writes;
    if (!current && !Declare(port, error)) return false;
  }
  if (body_.empty()) return true;
  if (!WriteAt(body_, bodyEnd_, error)) return false;
  bodyEnd_ += body_.size();
  body_.clear();
  return true;
}

bool VcdWriter::WriteAt(const std::string& bytes, uint64_t offset, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = pwrite(file_.Get(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    const int why = wrote < 0 ? errno : ENOSPC;
    failed_ = true;
    error = "The trace " + path_ + " cannot be written: " + Reason(why) + ".";
    // A body cut short ends at its last whole line.
    if (offset >= bodyEnd_ && done > 0) {
      const std::size_t lineEnd = bytes.rfind('\n', done - 1);
      const uint64_t keep = offset + (lineEnd == std::string::npos ? 0 : lineEnd + 1);
      (void)!ftruncate(file_.Get(), static_cast<off_t>(keep));
    }
    return false;
  }
  return true;
}

}  // namespace ravelio
