// SPDX-License-Identifier: GPL-3.0-or-later
// Fakes of the port routines for tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "common/ports.h"

// An ordered script of expected port calls. Each call must match the next step; a mismatch or a
// call past the end fails the test with expected versus actual. Unconsumed steps fail at the end.
class ScriptedPorts final : public Ports {
 public:
  struct Step {
    enum class Kind { kRead, kWrite } kind;
    int16_t port;
    int16_t value;  // the value a read returns, or the value a write must carry
  };

  ScriptedPorts& ExpectRead(int16_t port, int16_t returns, int times = 1) {
    for (int i = 0; i < times; ++i) steps_.push_back({Step::Kind::kRead, port, returns});
    return *this;
  }
  ScriptedPorts& ExpectWrite(int16_t port, int16_t value, int times = 1) {
    for (int i = 0; i < times; ++i) steps_.push_back({Step::Kind::kWrite, port, value});
    return *this;
  }

  int16_t InpB(int16_t port) override {
    const Step* step = Next("read", port, 0);
    return step && step->kind == Step::Kind::kRead && step->port == port ? step->value : 0;
  }
  void OutB(int16_t port, int16_t value) override { Next("write", port, value); }
  void CHRVAL1(const char* text, int16_t* first, int16_t count) override {
    chrval1Counts.push_back(count);
    for (int k = 0; k < count; ++k) first[k] = static_cast<unsigned char>(text[k]);
  }

  // Fails the test if steps are left over; also run by the destructor.
  void VerifyDone() {
    if (!steps_.empty()) {
      ADD_FAILURE() << steps_.size()
                    << " expected port call(s) never came; next: " << Describe(steps_.front());
      steps_.clear();
    }
  }
  ~ScriptedPorts() override { VerifyDone(); }

  std::vector<int16_t> chrval1Counts;  // the count of every CHRVAL1 call

 private:
  static std::string Describe(const Step& s) {
    std::ostringstream out;
    out << (s.kind == Step::Kind::kRead ? "read" : "write") << " port 0x" << std::hex << s.port
        << std::dec << " value " << s.value;
    return out.str();
  }
  const Step* Next(const char* what, int16_t port, int16_t value) {
    ++calls_;
    if (steps_.empty()) {
      ADD_FAILURE() << "call " << calls_ << ": unexpected " << what << " port 0x" << std::hex
                    << port << std::dec << " value " << value << " after the script ended";
      return nullptr;
    }
    last_ = steps_.front();
    steps_.pop_front();
    const bool isRead = std::string(what) == "read";
    const bool kindOk = (last_.kind == Step::Kind::kRead) == isRead;
    if (!kindOk || last_.port != port || (!isRead && last_.value != value)) {
      ADD_FAILURE() << "call " << calls_ << ": expected " << Describe(last_) << ", got " << what
                    << " port 0x" << std::hex << port << std::dec << " value " << value;
    }
    return &last_;
  }

  std::deque<Step> steps_;
  Step last_{};
  int calls_ = 0;
};

// A whole I/O space in memory: reads give what was last written or preset; every write is logged.
class MemoryPorts final : public Ports {
 public:
  struct Write {
    int16_t port;
    int16_t value;
    bool operator==(const Write&) const = default;
  };

  int16_t InpB(int16_t port) override {
    reads.push_back(port);
    return space[static_cast<uint16_t>(port)];
  }
  void OutB(int16_t port, int16_t value) override {
    writes.push_back({port, value});
    space[static_cast<uint16_t>(port)] = static_cast<uint8_t>(value);
  }
  void CHRVAL1(const char* text, int16_t* first, int16_t count) override {
    chrval1Counts.push_back(count);
    for (int k = 0; k < count; ++k) first[k] = static_cast<unsigned char>(text[k]);
  }

  std::array<uint8_t, 65536> space{};
  std::vector<int16_t> reads;
  std::vector<Write> writes;
  std::vector<int16_t> chrval1Counts;
};
