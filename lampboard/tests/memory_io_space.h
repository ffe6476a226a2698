// SPDX-License-Identifier: GPL-3.0-or-later
// An I/O space in memory for the board's tests: reads give what is stored, every write is logged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lampboard/io_space.h"

class MemoryIoSpace final : public lampboard::IoSpace {
 public:
  struct PortWrite {
    uint16_t port;
    uint8_t value;
    bool operator==(const PortWrite&) const = default;
  };

  uint8_t Read(uint16_t port) override {
    ++reads;
    return bytes[port];
  }
  void Write(uint16_t port, uint8_t value) override {
    writes.push_back({port, value});
    bytes[port] = value;
  }
  QString Where() const override { return QStringLiteral("memory"); }

  std::array<uint8_t, 65536> bytes{};
  std::vector<PortWrite> writes;
  int reads = 0;
};

// Passes every access on to another space and logs the writes.
class RecordingIoSpace final : public lampboard::IoSpace {
 public:
  explicit RecordingIoSpace(lampboard::IoSpace& inner) : inner_(inner) {}
  uint8_t Read(uint16_t port) override { return inner_.Read(port); }
  void Write(uint16_t port, uint8_t value) override {
    writes.push_back({port, value});
    inner_.Write(port, value);
  }
  QString Where() const override { return inner_.Where(); }

  std::vector<MemoryIoSpace::PortWrite> writes;

 private:
  lampboard::IoSpace& inner_;
};
