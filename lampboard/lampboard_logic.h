// SPDX-License-Identifier: GPL-3.0-or-later
// The logic of the lamp board: which printer port it watches, what it last read there, the
// switches the user operates on that port's status byte, and how often the port is read.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "common/printer_ports.h"
#include "lampboard/io_space.h"
#include "platform/clock.h"
#include "ravelio/trace.h"

namespace lampboard {

inline constexpr uint16_t kDefaultAddress = 0x378;

// A momentary press keeps its bit set this long at the least, so that lampmeter, which looks at
// its start switch every 100 ms, sees every click.
inline constexpr int kMinimumHoldMs = 150;

// The port is read every kBusyPollMs while its bytes change, well above the 50 lamp bytes a
// second lampmeter writes; once nothing has changed for kBusySpellMs, every kIdlePollMs, which
// keeps an idle board from waking the machine while a new byte still shows within 60 ms.
inline constexpr int kBusyPollMs = 10;
inline constexpr int kIdlePollMs = 52;
inline constexpr int kBusySpellMs = 1000;
// While recording, every kBusyPollMs whatever happens: the recording's samples keep one beat.

// Whether `address` is a data port of the board's address menu.
bool IsBoardAddress(uint16_t address);
// "378H(DOS/V PORT2)"; empty for an address outside the menu.
QString AddressCaption(uint16_t address);
// The status port and the bit of it that the start switch sets.
StatusLine StatusLineOfBoard(uint16_t address);
// The status bits other than the start bit, lowest first.
std::array<int, 7> OtherBitsOf(uint16_t address);
// The INI file that keeps the board's choices: orvald/lampboard.ini in the user's config folder.
QString DefaultSettingsPath();
// "07H": two upper-case hexadecimal digits and the H of the address captions.
QString ByteText(uint8_t value);
// Where a recording started now goes: lampboard-YYYYMMDD-HHMMSS.vcd in the user's home folder.
QString DefaultRecordingPath();

enum class SwitchMode { kMomentary, kLatch };

class LampBoard {
 public:
  struct Changes {
    bool data = false;
    bool status = false;
    bool Any() const { return data || status; }
  };

  // A null space leaves the board unplugged with the given reason. The chosen port and switch mode
  // are kept in the INI file at settingsPath. The clock times the holds and the poll; the system's
  // tick counter unless given (it must then outlive the board).
  LampBoard(IoSpace* space, QString settingsPath, QString unpluggedReason = {},
            platform::TickClock* clock = nullptr);

  bool Plugged() const { return space_ != nullptr; }
  const QString& UnpluggedReason() const { return unpluggedReason_; }
  QString Where() const { return space_ ? space_->Where() : QString(); }

  uint16_t Address() const { return address_; }
  uint16_t StatusPort() const { return static_cast<uint16_t>(StatusLineOfBoard(address_).port); }
  int StartBit() const { return StatusLineOfBoard(address_).bit; }
  SwitchMode Mode() const { return mode_; }

  // What the last Poll read; 0 before the first and while unplugged.
  uint8_t DataByte() const { return data_; }
  uint8_t StatusByte() const { return status_; }
  bool LampLit(int bit) const { return (data_ >> bit) & 1; }
  bool SwitchOn(int bit) const { return (status_ >> bit) & 1; }

  // Reads the data and status bytes; tells what differs from the last reading (everything on the
  // first one, and after the port changed).
  Changes Poll();
  // How long to wait before the next Poll: busy while the port changed lately, else idle.
  int PollIntervalMs();

  // Watches another port: the switches held on the old one are let go first. Kept for next time.
  void ChooseAddress(uint16_t address);
  // Leaving latch mode lets go of the latched switches. Kept for next time.
  void SetMode(SwitchMode mode);

  // A press of the switch of status bit `bit`: sets it while held (momentary) or flips it (latch).
  void Press(int bit);
  // The end of a press: in momentary mode clears the bit again, once kMinimumHoldMs have passed
  // since the press began (see LetGoDue); a latched bit stays.
  void Release(int bit);
  // Clears the released bits whose hold has run out. Returns the milliseconds until the next
  // released bit is due, or -1 when none waits.
  int LetGoDue();
  // Clears every status bit this board set and still holds, e.g. when the board closes.
  void ReleaseAll();

  // Starts recording what the board reads, the data and status bytes of the watched port (and of
  // the ports it watches later), as a waveform file at path; false, with the reason in English,
  // when it cannot. A recording already running goes on.
  bool StartRecording(const QString& path, QString& error);
  // Writes what is left and closes the file.
  void StopRecording();
  bool Recording() const { return recorder_ != nullptr; }
  QString RecordingPath() const;
  // What went wrong with the recording since the last call (a disk that filled), once; empty at
  // any other time. A recording whose file can no longer be written is stopped by then.
  QString TakeRecordingTrouble();

  // Why the choices could not be kept in the INI file, in English with the file's path and the
  // system's reason: given by the first save that fails, once; empty at any other time.
  QString TakeSaveFailure();

 private:
  int32_t Now();
  // Milliseconds from `since` to now; the tick counter may wrap in between.
  int32_t ElapsedSince(int32_t since);
  void SetBits(uint8_t mask, bool on);
  void Save();
  void RecordReading();

  IoSpace* space_ = nullptr;
  std::unique_ptr<ravelio::TraceRecorder> recorder_;
  QString settingsPath_;
  QString unpluggedReason_;
  QString saveFailure_;  // the first failed save's reason, until it is taken
  bool saveFailureTaken_ = false;
  std::unique_ptr<platform::TickClock> ownClock_;
  platform::TickClock* clock_ = nullptr;
  uint16_t address_ = kDefaultAddress;
  SwitchMode mode_ = SwitchMode::kMomentary;
  uint8_t data_ = 0;
  uint8_t status_ = 0;
  bool fresh_ = true;      // nothing read yet from the watched port
  int32_t changedAt_ = 0;  // when a Poll last saw a change
  uint8_t held_ = 0;       // status bits this board set on the watched port and has not cleared
  uint8_t letGo_ = 0;      // held bits released before their hold ran out
  std::array<int32_t, 8> pressedAt_{};
};

}  // namespace lampboard
