#include "lampboard/lampboard_logic.h"

#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace lampboard {

namespace {

constexpr char kAddressKey[] = "Board/Address";
constexpr char kModeKey[] = "Board/Latch";

}  // namespace

QString AddressCaption(uint16_t address) {
  switch (address) {
    case 0x40:
      return QStringLiteral("40H(PC98)");
    case 0x3BC:
      return QStringLiteral("3BCH(DOS/V PORT1)");
    case 0x378:
      return QStringLiteral("378H(DOS/V PORT2)");
    case 0x278:
      return QStringLiteral("278H(DOS/V PORT3)");
    default:
      return QStringLiteral("%1H").arg(address, 0, 16).toUpper();
  }
}

bool IsBoardAddress(uint16_t address) {
  return std::find(kBoardAddresses.begin(), kBoardAddresses.end(), address) !=
         kBoardAddresses.end();
}

uint16_t StatusPortOf(uint16_t address) {
  return static_cast<uint16_t>(address == 0x40 ? 0x42 : address + 1);
}

int StartBitOf(uint16_t address) {
  return address == 0x40 ? 2 : 7;
}

std::array<int, 7> OtherBitsOf(uint16_t address) {
  std::array<int, 7> bits{};
  const int start = StartBitOf(address);
  int n = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (bit != start) bits[n++] = bit;
  }
  return bits;
}

QString DefaultSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvald/lampboard.ini");
}

QString ByteText(uint8_t value) {
  return QStringLiteral("%1H").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

LampBoard::LampBoard(IoSpace* space, QString settingsPath, QString unpluggedReason)
    : space_(space),
      settingsPath_(std::move(settingsPath)),
      unpluggedReason_(std::move(unpluggedReason)) {
  QSettings settings(settingsPath_, QSettings::IniFormat);
  bool ok = false;
  const uint stored = settings.value(kAddressKey).toUInt(&ok);
  if (ok && stored <= 0xFFFF && IsBoardAddress(static_cast<uint16_t>(stored))) {
    address_ = static_cast<uint16_t>(stored);
  }
  mode_ = settings.value(kModeKey, false).toBool() ? SwitchMode::Latch : SwitchMode::Momentary;
}

LampBoard::Changes LampBoard::Poll() {
  if (!space_) return {};
  const uint8_t data = space_->Read(address_);
  const uint8_t status = space_->Read(StatusPort());
  const Changes changes{fresh_ || data != data_, fresh_ || status != status_};
  data_ = data;
  status_ = status;
  fresh_ = false;
  return changes;
}

void LampBoard::ChooseAddress(uint16_t address) {
  if (!IsBoardAddress(address)) return;
  if (address != address_) {
    ReleaseAll();
    address_ = address;
    fresh_ = true;
  }
  Save();
}

void LampBoard::SetMode(SwitchMode mode) {
  if (mode_ == SwitchMode::Latch && mode == SwitchMode::Momentary) ReleaseAll();
  mode_ = mode;
  Save();
}

void LampBoard::Press(int bit) {
  if (!space_ || bit < 0 || bit > 7) return;
  const auto mask = static_cast<uint8_t>(1u << bit);
  if (mode_ == SwitchMode::Momentary) {
    SetBits(mask, true);
  } else {
    // A latch flips what the port shows now, so a bit left set by an earlier run can be cleared.
    SetBits(mask, (space_->Read(StatusPort()) & mask) == 0);
  }
}

void LampBoard::Release(int bit) {
  if (!space_ || bit < 0 || bit > 7 || mode_ != SwitchMode::Momentary) return;
  SetBits(static_cast<uint8_t>(1u << bit), false);
}

void LampBoard::ReleaseAll() {
  if (space_ && held_ != 0) SetBits(held_, false);
}

void LampBoard::SetBits(uint8_t mask, bool on) {
  // Read-modify-write of the status byte alone: the other bits stay as whoever set them left them.
  const uint16_t port = StatusPort();
  const uint8_t now = space_->Read(port);
  const auto next = static_cast<uint8_t>(on ? now | mask : now & ~mask);
  if (next != now) space_->Write(port, next);
  held_ = static_cast<uint8_t>(on ? held_ | mask : held_ & ~mask);
}

void LampBoard::Save() const {
  QSettings settings(settingsPath_, QSettings::IniFormat);
  settings.setValue(kAddressKey, static_cast<uint>(address_));
  settings.setValue(kModeKey, mode_ == SwitchMode::Latch);
  settings.sync();
}

}  // namespace lampboard
