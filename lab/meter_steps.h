// SPDX-License-Identifier: GPL-3.0-or-later
// What the lab's runs of lampmeter's engine share: a sound file whose blocks step from silence to
// full scale, and the window's surroundings the engine asks (its bars, the message boxes, the
// keyboard), none of which may show a message.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "lampmeter/meter_engine.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

namespace lab {

constexpr int kSpeed = 64;
constexpr int kVolume = 5;

// Any message box would stop the real program; here it is noted as a failure.
class NotingDesktop final : public platform::Desktop {
 public:
  void Inform(const QString& text, Icon) override { shown += text.toStdString() + "\n"; }
  bool Ask(const QString& text) override {
    shown += text.toStdString() + "\n";
    return false;
  }
  QString ProgramFolder() const override { return QStringLiteral("/ORVALD"); }
  void EndProgram() override { ended = true; }
  bool Ended() const override { return ended; }
  std::string shown;
  bool ended = false;
};

// An IBM-compatible keyboard: the DOS/V addresses need no question.
struct DosVKeyboard final : platform::KeyboardInfo {
  int32_t KeyboardType(int32_t) override { return 0; }
};

struct Controls final : lampmeter::MeterControls {
  QString Caption() const override { return caption; }
  int SpeedValue() const override { return kSpeed; }
  int VolumeValue() const override { return kVolume; }
  QString caption;
};

inline void Put(std::vector<char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// An 8-bit mono file: one unread lead byte, then one block of kSpeed samples per lamp count, with
// a mean distance from 128 that gives the level 5 * d inside that count's band of 28.
inline bool WriteSteps(const QString& path) {
  std::vector<char> data(1, static_cast<char>(128));
  for (int lamps = 0; lamps <= 8; ++lamps) {
    const int d = lamps * 6;  // levels 0, 30, 60, ... 240
    for (int k = 0; k < kSpeed; ++k) data.push_back(static_cast<char>(k % 2 ? 128 + d : 128 - d));
  }
  std::vector<char> file;
  const auto tag = [&file](const char* text) { file.insert(file.end(), text, text + 4); };
  tag("RIFF");
  Put(file, static_cast<uint32_t>(36 + data.size()), 4);
  tag("WAVE");
  tag("fmt ");
  Put(file, 16, 4);
  Put(file, 1, 2);     // PCM
  Put(file, 1, 2);     // mono
  Put(file, 8000, 4);  // samples a second
  Put(file, 8000, 4);  // bytes a second
  Put(file, 1, 2);     // block align
  Put(file, 8, 2);     // bits a sample
  tag("data");
  Put(file, static_cast<uint32_t>(data.size()), 4);
  file.insert(file.end(), data.begin(), data.end());
  QFile out(path);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         out.write(file.data(), static_cast<qint64>(file.size())) ==
             static_cast<qint64>(file.size());
}

// The bars after each tick of the staircase: nine ticks light 0 to 8 lamps; the tenth passes the
// end, writes nothing and stops.
inline const std::vector<int> kStaircase = {0, 1, 3, 7, 15, 31, 63, 127, 255, 255};

}  // namespace lab
