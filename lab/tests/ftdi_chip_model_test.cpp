// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's FTDI chip model on its own, with the control requests libftdi 1.5 sends to open a
// channel and put it in bit-bang mode.
#include "lab/ftdi_chip_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "common/testing/row_name.h"

namespace lab {
namespace {

using Bytes = std::vector<uint8_t>;

ControlRequest Out(uint8_t request, uint16_t value, uint16_t index) {
  return {0x40, request, value, index, 0};
}

ControlRequest In(uint8_t request, uint16_t index, uint16_t length) {
  return {0xC0, request, 0, index, length};
}

// What ftdi_usb_open_dev and ftdi_set_bitmode send for the channel at index (1 = A, 2 = B): a
// reset, the baud rate 9600 (an H chip's divisor bits in wIndex's high byte), then the mode.
void OpenInBitbang(FtdiChip& chip, uint16_t index, uint8_t outputs) {
  ASSERT_FALSE(chip.Control(Out(0x00, 0, index)).stall);
  ASSERT_FALSE(chip.Control(Out(0x03, 0x4138, static_cast<uint16_t>(0x0200 | index))).stall);
  ASSERT_FALSE(chip.Control(Out(0x0B, static_cast<uint16_t>(0x0100 | outputs), index)).stall);
}

TEST(FtdiChipModel, ChannelADrivesEveryByteWrittenInBitbangMode) {
  FtdiChip chip(2);
  const Bytes bytes = {0x00, 0xFF, 0x5A, 0xA5, 0x01};
  EXPECT_TRUE(chip.Received(0, bytes.data(), bytes.size()).empty())
      << "out of bit-bang mode the bytes go out as serial data";
  OpenInBitbang(chip, 1, 0xFF);
  EXPECT_EQ(chip.Mode(0), FtdiChip::kBitmodeBitbang);
  EXPECT_EQ(chip.Received(0, bytes.data(), bytes.size()), bytes);
  EXPECT_EQ(chip.Control(In(0x0C, 1, 1)).data, Bytes{0x01}) << "the pins hold the last byte";
  EXPECT_EQ(chip.Mode(1), FtdiChip::kBitmodeReset) << "channel B untouched";
}

TEST(FtdiChipModel, InputPinsReadWhatDrivesThemAndOutputsTheLatch) {
  FtdiChip chip(2);
  OpenInBitbang(chip, 2, 0x00);
  EXPECT_EQ(chip.Control(In(0x0C, 2, 1)).data, Bytes{0xFF}) << "pulled up while open";
  chip.DriveInputs(1, 0x7F);  // a switch pulls B7 to ground
  EXPECT_EQ(chip.Control(In(0x0C, 2, 1)).data, Bytes{0x7F});
  // Half outputs: the low nibble follows the writes, the high one the outside.
  OpenInBitbang(chip, 1, 0x0F);
  chip.DriveInputs(0, 0xA0);
  const Bytes byte = {0x36};
  EXPECT_EQ(chip.Received(0, byte.data(), byte.size()), Bytes{0xA6});
  // Back to serial mode: no pin drives any more.
  ASSERT_FALSE(chip.Control(Out(0x0B, 0x0000, 1)).stall);
  EXPECT_EQ(chip.Outputs(0), 0x00);
}

struct RequestRow {
  const char* name;
  int channels;
  ControlRequest request;
  bool stall;
  Bytes data;
};
void PrintTo(const RequestRow& row, std::ostream* out) {
  *out << row.name;
}

class FtdiChipRequests : public ::testing::TestWithParam<RequestRow> {};

TEST_P(FtdiChipRequests, AnswersOrStalls) {
  FtdiChip chip(GetParam().channels);
  const ControlAnswer answer = chip.Control(GetParam().request);
  EXPECT_EQ(answer.stall, GetParam().stall);
  EXPECT_EQ(answer.data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FtdiChipRequests,
    ::testing::Values(
        RequestRow{"ModemStatusIsTheTwoStatusBytes", 2, In(0x05, 1, 2), false, {0x31, 0x60}},
        RequestRow{"AnswerCutToTheLength", 2, In(0x05, 1, 1), false, {0x31}},
        RequestRow{"LatencyTimer", 2, In(0x0A, 2, 1), false, {16}},
        RequestRow{"IndexZeroIsChannelA", 1, In(0x0C, 0, 1), false, {0xFF}},
        RequestRow{"NoChannelBOnOneChannel", 1, In(0x0C, 2, 1), true, {}},
        RequestRow{"NoChannelC", 2, Out(0x00, 0, 3), true, {}},
        RequestRow{"EepromIsNotModelled", 2, In(0x90, 0, 2), true, {}},
        RequestRow{"MpsseIsNotModelled", 2, Out(0x0B, 0x02FF, 1), true, {}},
        RequestRow{
            "StandardRequestsAreNotTheChips", 2, ControlRequest{0x00, 0x09, 1, 0, 0}, true, {}},
        RequestRow{"UnknownVendorRequest", 2, Out(0x42, 0, 1), true, {}}),
    testing_support::RowName());

TEST(FtdiChipModel, EveryInPacketStartsWithTheStatusBytes) {
  const FtdiChip chip(2);
  EXPECT_EQ(chip.NextInPacket(0), (Bytes{0x31, 0x60}));
  EXPECT_EQ(chip.NextInPacket(1), (Bytes{0x31, 0x60}));
}

TEST(FtdiChipModel, ShapesMatchTheIdsLibftdiTellsChipsBy) {
  ASSERT_NE(FindChipShape("ft2232h"), nullptr);
  EXPECT_EQ(FindChipShape("ft2232h")->bcdDevice, 0x0700);
  EXPECT_EQ(FindChipShape("ft2232h")->channels, 2);
  EXPECT_EQ(FindChipShape("ft2232c")->bcdDevice, 0x0500);
  EXPECT_EQ(FindChipShape("ft232r")->product, 0x6001);
  EXPECT_EQ(FindChipShape("ft232r")->channels, 1);
  EXPECT_EQ(FindChipShape("ft4232h"), nullptr);
}

}  // namespace
}  // namespace lab
