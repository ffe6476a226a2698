// The logic of the lamp board: which printer port it watches, what it last read there, and the
// switches the user operates on that port's status byte.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "lampboard/io_space.h"

namespace lampboard {

// The printer ports lampmeter can drive, in the order of its address menu.
inline constexpr std::array<uint16_t, 4> kBoardAddresses = {0x40, 0x3BC, 0x378, 0x278};
inline constexpr uint16_t kDefaultAddress = 0x378;

// The caption lampmeter's address menu gives the address, e.g. "378H(DOS/V PORT2)".
QString AddressCaption(uint16_t address);
bool IsBoardAddress(uint16_t address);
// The status port read as the start trigger: 0x42 for the PC-98 port 0x40, else address + 1.
uint16_t StatusPortOf(uint16_t address);
// The bit of the status byte that starts playback: bit 2 at 0x42, bit 7 elsewhere.
int StartBitOf(uint16_t address);
// The status bits other than the start bit, lowest first.
std::array<int, 7> OtherBitsOf(uint16_t address);
// The INI file that keeps the board's choices: orvald/lampboard.ini in the user's config folder.
QString DefaultSettingsPath();
// "07H": two upper-case hexadecimal digits and the H of the address captions.
QString ByteText(uint8_t value);

enum class SwitchMode { Momentary, Latch };

class LampBoard {
 public:
  struct Changes {
    bool data = false;
    bool status = false;
    bool Any() const { return data || status; }
  };

  // A null space leaves the board unplugged with the given reason. The chosen port and switch mode
  // are kept in the INI file at settingsPath.
  LampBoard(IoSpace* space, QString settingsPath, QString unpluggedReason = {});

  bool Plugged() const { return space_ != nullptr; }
  const QString& UnpluggedReason() const { return unpluggedReason_; }
  QString Where() const { return space_ ? space_->Where() : QString(); }

  uint16_t Address() const { return address_; }
  uint16_t StatusPort() const { return StatusPortOf(address_); }
  int StartBit() const { return StartBitOf(address_); }
  SwitchMode Mode() const { return mode_; }

  // What the last Poll read; 0 before the first and while unplugged.
  uint8_t DataByte() const { return data_; }
  uint8_t StatusByte() const { return status_; }
  bool LampLit(int bit) const { return (data_ >> bit) & 1; }
  bool SwitchOn(int bit) const { return (status_ >> bit) & 1; }

  // Reads the data and status bytes; tells what differs from the last reading (everything on the
  // first one, and after the port changed).
  Changes Poll();

  // Watches another port: the switches held on the old one are let go first. Kept for next time.
  void ChooseAddress(uint16_t address);
  // Leaving latch mode lets go of the latched switches. Kept for next time.
  void SetMode(SwitchMode mode);

  // A press of the switch of status bit `bit`: sets it while held (momentary) or flips it (latch).
  void Press(int bit);
  // The end of a press: clears the bit again in momentary mode; a latched bit stays.
  void Release(int bit);
  // Clears every status bit this board set and still holds, e.g. when the board closes.
  void ReleaseAll();

 private:
  void SetBits(uint8_t mask, bool on);
  void Save() const;

  IoSpace* space_ = nullptr;
  QString settingsPath_;
  QString unpluggedReason_;
  uint16_t address_ = kDefaultAddress;
  SwitchMode mode_ = SwitchMode::Momentary;
  uint8_t data_ = 0;
  uint8_t status_ = 0;
  bool fresh_ = true;  // nothing read yet from the watched port
  uint8_t held_ = 0;   // status bits this board set on the watched port and has not cleared
};

}  // namespace lampboard
