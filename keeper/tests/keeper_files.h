// SPDX-License-Identifier: GPL-3.0-or-later
// A program folder of its own for each test, and the bytes of its Keeper.ini.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "common/testing/fake_platform.h"

// CP932 bytes of the names and texts that keeper writes.
inline const std::string kColorKeyAnsi = "\xbb\xdd\xcc\xdf\xd9\x82\xcc\x90\x46";  // ｻﾝﾌﾟﾙの色
inline const std::string kTextKeyAnsi = "\xbb\xdd\xcc\xdf\xd9\xc3\xb7\xbd\xc4";  // ｻﾝﾌﾟﾙﾃｷｽﾄ
inline const std::string kSampleAnsi = std::string("ini\xcc\xa7\xb2\xd9\x82\xcc") + "Sample";

// The file as the four writes of END leave it when it did not exist before: each section that a
// write adds goes at the end, after one blank line.
inline std::string SavedFile(const std::string& left, const std::string& top,
                             const std::string& color) {
  return "[FORM]\r\nFrmKeeperLeft=" + left + "\r\nFrmKeeperTop=" + top + "\r\n\r\n[System]\r\n" +
         kColorKeyAnsi + "=" + color + "\r\n\r\n[Text]\r\n" + kTextKeyAnsi + "=" + kSampleAnsi +
         "\r\n";
}

class KeeperFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    desktop.programFolder = dir.path();
  }
  QString IniPath() const { return dir.filePath(QStringLiteral("Keeper.ini")); }
  bool IniExists() const { return QFile::exists(IniPath()); }
  std::string IniBytes() const {
    QFile file(IniPath());
    if (!file.open(QIODevice::ReadOnly)) return "<no file>";
    return file.readAll().toStdString();
  }
  void WriteIni(const std::string& bytes) const {
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
  }

  QTemporaryDir dir;
  FakeDesktop desktop;
};
