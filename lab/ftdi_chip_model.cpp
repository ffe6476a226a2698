// SPDX-License-Identifier: GPL-3.0-or-later
#include "lab/ftdi_chip_model.h"

#include <algorithm>

namespace lab {

namespace {

// FindChipShape hands out pointers into this table, so it must keep static storage. Two entries
// share product 0x6010 and differ by bcdDevice.
constexpr ChipShape kShapes[] = {
    {"ft2232h", 0x6010, 0x0700, 2, "Dual RS232-HS"},
    {"ft2232c", 0x6010, 0x0500, 2, "Dual RS232"},
    {"ft232r", 0x6001, 0x0600, 1, "FT232R USB UART"},
};

// bmRequestType of FTDI's requests: vendor, to the device.
constexpr uint8_t kVendorOut = 0x40;
// kVendorOut with the direction bit 0x80 set. Control compares the whole byte, so a standard
// request or one to an interface stalls.
constexpr uint8_t kVendorIn = 0xC0;

// bRequest, as FTDI's application notes and libftdi number them.
enum Request : uint8_t {
  kReset = 0x00,
  kSetModemControl = 0x01,
  kSetFlowControl = 0x02,
  kSetBaudRate = 0x03,
  kSetData = 0x04,
  kPollModemStatus = 0x05,
  kSetEventChar = 0x06,
  kSetErrorChar = 0x07,
  kSetLatencyTimer = 0x09,
  kGetLatencyTimer = 0x0A,
  kSetBitmode = 0x0B,
  kReadPins = 0x0C,
};

// CTS and DSR set, as an idle port reads; the transmitter empty.
constexpr uint8_t kModemStatus = 0x31;
constexpr uint8_t kLineStatus = 0x60;

}  // namespace

const ChipShape* FindChipShape(std::string_view name) {
  for (const ChipShape& shape : kShapes) {
    if (name == shape.name) return &shape;
  }
  return nullptr;
}

// At least one channel always exists, so index 0 resolves even when the count given is 0 or
// negative.
FtdiChip::FtdiChip(int channels) : channels_(static_cast<size_t>(std::clamp(channels, 1, 4))) {}

// With two channels, 0x0302 gives low byte 2 and so channel 1, while 0x0003 gives 2, past the end,
// and so -1.
int FtdiChip::ChannelOf(uint16_t index) const {
  const int which = index & 0xFF;
  const int channel = which == 0 ? 0 : which - 1;
  return channel < Channels() ? channel : -1;
}

// Takes no lock of its own: callers on several threads must serialize it with Received and the
// other methods.
ControlAnswer FtdiChip::Control(const ControlRequest& request) {
  ControlAnswer answer;
  const int c = ChannelOf(request.index);
  if (c < 0 || (request.requestType != kVendorOut && request.requestType != kVendorIn)) {
    answer.stall = true;
    return answer;
  }
  Channel& channel = channels_[static_cast<size_t>(c)];
  if (request.requestType == kVendorOut) {
    switch (request.request) {
      case kReset:  // 0 resets the port, 1 and 2 purge a buffer: the model keeps none
      case kSetModemControl:
      case kSetFlowControl:
      case kSetBaudRate:
      case kSetData:
      case kSetEventChar:
      case kSetErrorChar:
        break;
      case kSetLatencyTimer:
        channel.latency = static_cast<uint8_t>(request.value);
        break;
      case kSetBitmode: {
        // The mode in the high byte, the outputs in the low one; the model knows two modes.
        const auto mode = static_cast<uint8_t>(request.value >> 8);
        // Checked before anything is stored, so a stalled request leaves the old mode and outputs
        // in force.
        if (mode != kBitmodeReset && mode != kBitmodeBitbang) {
          answer.stall = true;
          break;
        }
        channel.mode = mode;
        // 0x01FF selects bit-bang with all eight pins as outputs. The latch is kept, so pins
        // turned to outputs show the last byte written until the next one arrives.
        channel.outputs = mode == kBitmodeReset ? 0x00 : static_cast<uint8_t>(request.value);
        break;
      }
      default:
        answer.stall = true;
    }
    return answer;
  }
  switch (request.request) {
    case kPollModemStatus:
      answer.data = {kModemStatus, kLineStatus};
      break;
    case kGetLatencyTimer:
      answer.data = {channel.latency};
      break;
    case kReadPins:
      answer.data = {Pins(c)};
      break;
    default:
      answer.stall = true;
  }
  // A shorter wLength cuts the answer, down to nothing at 0, without a stall.
  if (answer.data.size() > request.length) answer.data.resize(request.length);
  return answer;
}

// Gives one state per byte, even when the pins do not change.
std::vector<uint8_t> FtdiChip::Received(int channel, const uint8_t* data, size_t size) {
  std::vector<uint8_t> states;
  if (channel < 0 || channel >= Channels()) return states;
  Channel& c = channels_[static_cast<size_t>(channel)];
  if (c.mode != kBitmodeBitbang) return states;
  for (size_t i = 0; i < size; ++i) {
    c.latch = data[i];
    states.push_back(Pins(channel));
  }
  return states;
}

std::vector<uint8_t> FtdiChip::NextInPacket(int) const {
  return {kModemStatus, kLineStatus};
}

// The server calls this before Control has judged the index, so a channel the chip lacks must be
// ignored here.
void FtdiChip::DriveInputs(int channel, uint8_t levels) {
  if (channel >= 0 && channel < Channels()) channels_[static_cast<size_t>(channel)].inputs = levels;
}

// The channel must already be in range; there is no check here.
uint8_t FtdiChip::Pins(int channel) const {
  const Channel& c = channels_[static_cast<size_t>(channel)];
  if (c.mode != kBitmodeBitbang) return c.inputs;
  // Outputs 0x0F, latch 0xA5 and inputs 0xFF give 0x05 | 0xF0 = 0xF5.
  return static_cast<uint8_t>((c.latch & c.outputs) | (c.inputs & ~c.outputs));
}

}  // namespace lab
