// SPDX-License-Identifier: GPL-3.0-or-later
// The state of the level meter that lives as long as its main window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/machine_family.h"

namespace lampmeter {

// Entries 0 to 32000 of 16-bit sample values. The entries live on the heap, away from the other
// members, so that a stray index is caught by the address sanitizer instead of landing in a
// neighbouring field.
class SampleStore {
 public:
  static constexpr int kEntries = 32001;
  static constexpr int kLastEntry = kEntries - 1;

  SampleStore() : entries_(std::make_unique<int16_t[]>(kEntries)) {}

  int16_t& operator[](int index) { return entries_[index]; }
  int16_t operator[](int index) const { return entries_[index]; }
  int16_t* data() { return entries_.get(); }
  std::span<const int16_t, kEntries> View() const {
    return std::span<const int16_t, kEntries>(entries_.get(), kEntries);
  }

 private:
  std::unique_ptr<int16_t[]> entries_;
};

struct MeterState {
  // Entry k holds the unsigned value of data byte k of the last accepted file, for k below
  // DataLength; the entries above keep what they held (the store is never cleared).
  SampleStore Samples;
  // Number of valid entries from 0 up; never negative, never above the entries that were read.
  int32_t DataLength = 0;
  // Samples consumed by the running playback; 0 when stopped.
  int32_t PlayPosition = 0;
  // Samples per tick and level multiplier, taken from the bars by each start action.
  int16_t SpeedSetting = 0;
  int16_t VolumeSetting = 0;
  // Entry i (0 to 8) has the lowest i bits set; entries 9 and 10 stay 0.
  std::array<int16_t, 11> BarPatterns{};
  // Port that receives the lamp byte; 0 while none was accepted.
  int16_t PortAddress = 0;
  // The family of the address in force; kNone: lamp output off.
  platform::MachineFamily MachineKind = platform::MachineFamily::kNone;
  // Address of each address menu item by its index.
  std::array<int16_t, 8> AddressTable{};
};

}  // namespace lampmeter
