// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/lampboard_logic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lampboard {

namespace {

constexpr char kAddressKey[] = "Board/Address";
constexpr char kModeKey[] = "Board/Latch";

// Makes the missing folders of path's folder; the system's reason when one cannot be made (a
// read-only disk), else nothing.
QString MakeFoldersOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? folder : folder.left(slash);
    if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
      return QString::fromLocal8Bit(std::strerror(errno));
    if (slash < 0) return {};
  }
}

// Why the INI file at path cannot be written, in the system's own words: QSettings only tells
// that it failed. Written as QSettings writes it (a new file beside it that would take its
// place), and that new file thrown away, so the file itself stays as it is. A folder that could
// not be made is the reason, not the file then missing in it.
QString WhyNotWritten(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
    return QString::fromLocal8Bit(std::strerror(errno));
  if (const QString why = MakeFoldersOf(path); !why.isEmpty()) return why;
  QSaveFile probe(path);
  if (!probe.open(QIODevice::WriteOnly)) return probe.errorString();
  // Enough to need a block of its own on any file system.
  const QByteArray filler(64 << 10, '\n');
  QString why = QStringLiteral("the file could not be written");
  if (probe.write(filler) != filler.size() || !probe.flush()) why = probe.errorString();
  probe.cancelWriting();
  return why;
}

}  // namespace

bool IsBoardAddress(uint16_t address) {
  return FindPrinterPort(address) != nullptr;
}

QString AddressCaption(uint16_t address) {
  const PrinterPort* port = FindPrinterPort(address);
  return port ? QString::fromUtf16(port->caption) : QString();
}

StatusLine StatusLineOfBoard(uint16_t address) {
  return StatusLineOf(static_cast<int16_t>(address));
}

std::array<int, 7> OtherBitsOf(uint16_t address) {
  std::array<int, 7> bits{};
  const int start = StatusLineOfBoard(address).bit;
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

LampBoard::LampBoard(IoSpace* space, QString settingsPath, QString unpluggedReason,
                     platform::TickClock* clock)
    : space_(space),
      settingsPath_(std::move(settingsPath)),
      unpluggedReason_(std::move(unpluggedReason)),
      clock_(clock) {
  if (!clock_) {
    ownClock_ = std::make_unique<platform::SystemTickClock>();
    clock_ = ownClock_.get();
  }
  QSettings settings(settingsPath_, QSettings::IniFormat);
  bool ok = false;
  const uint stored = settings.value(kAddressKey).toUInt(&ok);
  if (ok && stored <= 0xFFFF && IsBoardAddress(static_cast<uint16_t>(stored))) {
    address_ = static_cast<uint16_t>(stored);
  }
  mode_ = settings.value(kModeKey, false).toBool() ? SwitchMode::kLatch : SwitchMode::kMomentary;
}

int32_t LampBoard::Now() {
  return clock_->Ticks();
}

int32_t LampBoard::ElapsedSince(int32_t since) {
  return static_cast<int32_t>(static_cast<uint32_t>(Now()) - static_cast<uint32_t>(since));
}

LampBoard::Changes LampBoard::Poll() {
  if (!space_) return {};
  const uint8_t data = space_->Read(address_);
  const uint8_t status = space_->Read(StatusPort());
  const Changes changes{fresh_ || data != data_, fresh_ || status != status_};
  data_ = data;
  status_ = status;
  fresh_ = false;
  if (changes.Any()) changedAt_ = Now();
  return changes;
}

int LampBoard::PollIntervalMs() {
  const int32_t quiet = ElapsedSince(changedAt_);
  return quiet >= 0 && quiet < kBusySpellMs ? kBusyPollMs : kIdlePollMs;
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
  if (mode_ == SwitchMode::kLatch && mode == SwitchMode::kMomentary) ReleaseAll();
  mode_ = mode;
  Save();
}

void LampBoard::Press(int bit) {
  if (!space_ || bit < 0 || bit > 7) return;
  const auto mask = static_cast<uint8_t>(1u << bit);
  if (mode_ == SwitchMode::kMomentary) {
    SetBits(mask, true);
    pressedAt_[bit] = Now();
  } else {
    // A latch flips what the port shows now, so a bit left set by an earlier run can be cleared.
    SetBits(mask, (space_->Read(StatusPort()) & mask) == 0);
  }
}

void LampBoard::Release(int bit) {
  if (!space_ || bit < 0 || bit > 7 || mode_ != SwitchMode::kMomentary) return;
  const auto mask = static_cast<uint8_t>(1u << bit);
  if ((held_ & mask) == 0) return;
  letGo_ |= mask;
  LetGoDue();
}

int LampBoard::LetGoDue() {
  int next = -1;
  for (int bit = 0; bit < 8; ++bit) {
    const auto mask = static_cast<uint8_t>(1u << bit);
    if ((letGo_ & mask) == 0) continue;
    const int32_t left = kMinimumHoldMs - ElapsedSince(pressedAt_[bit]);
    if (left <= 0 || left > kMinimumHoldMs) {
      // Due, or a clock that went backwards: never hold a bit for longer than asked.
      SetBits(mask, false);
    } else if (next < 0 || left < next) {
      next = left;
    }
  }
  return next;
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
  // Whatever was set or cleared last is no longer waiting to be let go.
  letGo_ = static_cast<uint8_t>(letGo_ & ~mask);
}

void LampBoard::Save() {
  QSettings settings(settingsPath_, QSettings::IniFormat);
  settings.setValue(kAddressKey, static_cast<uint>(address_));
  settings.setValue(kModeKey, mode_ == SwitchMode::kLatch);
  settings.sync();
  if (settings.status() == QSettings::NoError || saveFailureTaken_ || !saveFailure_.isEmpty())
    return;
  saveFailure_ = QStringLiteral(
                     "The choice of port and switch could not be saved in %1: %2. It holds for "
                     "this run; the next start takes the choice saved before.")
                     .arg(settingsPath_, WhyNotWritten(settingsPath_));
}

QString LampBoard::TakeSaveFailure() {
  if (saveFailure_.isEmpty()) return {};
  saveFailureTaken_ = true;
  return std::exchange(saveFailure_, QString());
}

}  // namespace lampboard
