// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an 8-bit mono sound file in the canonical 44-byte layout into the sample store.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "common/ports.h"
#include "lampmeter/meter_state.h"
#include "platform/desktop.h"

namespace lampmeter {

inline constexpr int64_t kMaxWaveFileBytes = 30000;
inline constexpr int kReadBufferBytes = 32000;
inline constexpr int kChannelOffset = 22;
inline constexpr int kBitsOffset = 34;
inline constexpr int kDataSizeOffset = 40;
inline constexpr int kDataOffset = 44;

// The loader's view of one opened file; the real one reads through the descriptor, tests and the
// fuzz target read from memory.
class WaveFile {
 public:
  virtual ~WaveFile() = default;
  // Bytes in the file.
  virtual int64_t Size() const = 0;
  // Up to into.size() bytes from offset on; the number read (fewer where the file ends, 0 past
  // its end), or -1 when the system reports an error.
  virtual int64_t ReadAt(int64_t offset, std::span<char> into) = 0;
  // Lets the file go; nothing is read after it.
  virtual void Close() = 0;
};

// A file held in memory; the bytes must outlive it.
class MemoryWaveFile final : public WaveFile {
 public:
  explicit MemoryWaveFile(std::span<const char> bytes) : bytes_(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, std::span<char> into) override;
  void Close() override {}

 private:
  std::span<const char> bytes_;
};

// Loads the file at ChosenPath (through ChosenFile's bytes while they are what ChosenPath shows).
// Checks, in order, the file size (at most 30000 bytes), the first byte of the channel count (1)
// and the first byte of bits per sample (8); the first check that fails shows its message and
// leaves state untouched. Otherwise reads the data block with one read of at most 32000 bytes,
// sets DataLength to the header's data size limited to the bytes actually read, and converts that
// many bytes into Samples with one CHRVAL1 call. A file that cannot be looked at, opened or read
// also shows a message and leaves state untouched.
// Only a regular file is opened for reading, and its open never waits: a FIFO or a device in its
// place gets the message that the file cannot be opened.
void LoadWave(MeterState& state, Ports& ports, platform::Desktop& desktop);

// The same checks and reads over a file that is already open; path names it in the messages.
// The file is closed before any message and before the conversion.
void LoadWave(MeterState& state, WaveFile& file, const QString& path, Ports& ports,
              platform::Desktop& desktop);

// The number of samples to take: the header's data size (bytes 40..43, little-endian, unsigned)
// limited to the bytes that follow the header in the file.
int32_t UsableDataLength(uint32_t announced, int64_t bytesHeld);

}  // namespace lampmeter
