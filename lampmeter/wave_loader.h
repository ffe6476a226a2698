// Reads an 8-bit mono sound file in the canonical 44-byte layout into the sample store.
#pragma once

#include <cstdint>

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

// Loads the file at ChosenPath. Checks, in order, the file size (at most 30000 bytes), the first
// byte of the channel count (1) and the first byte of bits per sample (8); the first check that
// fails shows its message and leaves state untouched. Otherwise reads the data block with one read
// of at most 32000 bytes, sets DataLength to the header's data size limited to the bytes actually
// read, and converts that many bytes into Samples with one CHRVAL1 call. A file that cannot be
// looked at, opened or read also shows a message and leaves state untouched.
void LoadWave(MeterState& state, Ports& ports, platform::Desktop& desktop);

// The number of samples to take: the header's data size (bytes 40..43, little-endian, unsigned)
// limited to the bytes that follow the header in the file.
int32_t UsableDataLength(uint32_t announced, int64_t bytesHeld);

}  // namespace lampmeter
