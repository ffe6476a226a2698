// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files for the loader tests, written in the canonical 44-byte layout.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WaveLayout {
  uint16_t channels = 1;
  uint16_t bits = 8;
  uint16_t format = 1;
  uint32_t rate = 8000;
  std::string riff = "RIFF", wave = "WAVE", fmt = "fmt ", data = "data";
  std::optional<uint32_t> announced;  // the header's data size; the real size when unset
};

inline void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutTag(std::vector<uint8_t>& out, const std::string& tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag.at(i)));
}

inline std::vector<uint8_t> WaveBytes(const WaveLayout& layout, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  const uint32_t size = layout.announced.value_or(static_cast<uint32_t>(data.size()));
  const uint32_t align = layout.channels * layout.bits / 8;
  PutTag(out, layout.riff);
  Put(out, 36 + size, 4);
  PutTag(out, layout.wave);
  PutTag(out, layout.fmt);
  Put(out, 16, 4);
  Put(out, layout.format, 2);
  Put(out, layout.channels, 2);
  Put(out, layout.rate, 4);
  Put(out, layout.rate * align, 4);
  Put(out, align, 2);
  Put(out, layout.bits, 2);
  PutTag(out, layout.data);
  Put(out, size, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// count data bytes that differ from their neighbours and from a store of zeros: 1, 2, ... 255, 1.
inline std::vector<uint8_t> Ramp(size_t count, uint8_t start = 1) {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(1 + (start - 1 + i) % 255);
  return data;
}

// Writes files into a temporary folder that lives as long as the object.
class WaveFolder {
 public:
  WaveFolder() { EXPECT_TRUE(dir_.isValid()); }

  QString Write(const QString& name, const std::vector<uint8_t>& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
        static_cast<qint64>(bytes.size()));
    return path;
  }
  QString Wave(const QString& name, const WaveLayout& layout, const std::vector<uint8_t>& data) {
    return Write(name, WaveBytes(layout, data));
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};
