// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's model of an FTDI USB chip, as far as bit-bang mode needs it: one to two channels, each
// with eight pins, the vendor control requests that libftdi sends (reset, baud rate, bit mode, pin
// reads, ...) and the bulk data, whose IN packets start with the two status bytes. It knows
// nothing of USB itself: ftdi_chip.cpp puts it behind a FunctionFS gadget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lab {

// A chip the model can answer as.
struct ChipShape {
  const char* name;    // as the lab's scripts name it
  uint16_t product;    // with FTDI's vendor id 0x0403
  uint16_t bcdDevice;  // what libftdi tells the chip type by
  int channels;
  const char* description;  // the product string
};

// ft2232h, ft2232c or ft232r; nullptr for any other name.
const ChipShape* FindChipShape(std::string_view name);

struct ControlRequest {
  uint8_t requestType;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
};

struct ControlAnswer {
  bool stall = false;
  std::vector<uint8_t> data;  // an IN request's data, at most its length
};

class FtdiChip {
 public:
  static constexpr uint8_t kBitmodeReset = 0x00;
  static constexpr uint8_t kBitmodeBitbang = 0x01;

  explicit FtdiChip(int channels);

  // The answer to a control request on endpoint 0; the channel is the low byte of wIndex (0 or
  // 1 for A, 2 for B), the high byte carrying baud-rate divisor bits.
  ControlAnswer Control(const ControlRequest& request);
  // One OUT transfer to the channel; gives the pin states each byte left, in order (none out of
  // bit-bang mode, where the bytes would go out as serial data).
  std::vector<uint8_t> Received(int channel, const uint8_t* data, size_t size);
  // The next IN packet of the channel: the modem and line status bytes. The read FIFO stays
  // empty.
  std::vector<uint8_t> NextInPacket(int channel) const;

  // What the outside drives on the channel's pins; pins that are outputs ignore it.
  void DriveInputs(int channel, uint8_t levels);
  uint8_t Pins(int channel) const;
  uint8_t Mode(int channel) const { return channels_[channel].mode; }
  uint8_t Outputs(int channel) const { return channels_[channel].outputs; }
  int Channels() const { return static_cast<int>(channels_.size()); }

 private:
  struct Channel {
    uint8_t mode = kBitmodeReset;
    uint8_t outputs = 0x00;
    uint8_t latch = 0x00;   // the last byte written in bit-bang mode
    uint8_t inputs = 0xFF;  // the chip's own pull-ups hold an open pin high
    uint8_t latency = 16;
  };
  // -1 when the request names no channel of this chip.
  int ChannelOf(uint16_t index) const;

  std::vector<Channel> channels_;
};

}  // namespace lab
