// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/support.h"

#include <QCoreApplication>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/winapi.h"

QString ProfilePath;

namespace {

// The read buffer handed to GetPrivateProfileStringA; a longer value is cut to size - 1 bytes.
constexpr uint32_t kReadBufferSize = 2600;

const char kMissingText[] = "???";

}  // namespace

int32_t ReadProfileInt(const QString& section, const QString& key, int16_t defaultValue) {
  const std::string sectionA = platform::ToAnsi(section);
  const std::string keyA = platform::ToAnsi(key);
  const std::string pathA = platform::ToAnsi(ProfilePath);
  return GetPrivateProfileIntA(sectionA.c_str(), keyA.c_str(), int32_t{defaultValue},
                               pathA.c_str());
}

QString ReadProfileString(const QString& section, const QString& key) {
  const std::string sectionA = platform::ToAnsi(section);
  const std::string keyA = platform::ToAnsi(key);
  const std::string pathA = platform::ToAnsi(ProfilePath);
  std::string buffer(kReadBufferSize, '\0');
  // The count is not needed: the value ends at the first NUL of the buffer.
  GetPrivateProfileStringA(sectionA.c_str(), keyA.c_str(), kMissingText, buffer.data(),
                           kReadBufferSize, pathA.c_str());
  const std::string_view filled(buffer);
  const size_t end = filled.find('\0');
  return platform::FromAnsi(filled.substr(0, end));
}

void WriteProfileString(const QString& section, const QString& key, const QString& value) {
  const std::string sectionA = platform::ToAnsi(section);
  const std::string keyA = platform::ToAnsi(key);
  const std::string valueA = platform::ToAnsi(value);
  const std::string pathA = platform::ToAnsi(ProfilePath);
  // A failed write goes unnoticed by design: the programs carry on with what they hold.
  WritePrivateProfileStringA(sectionA.c_str(), keyA.c_str(), valueA.c_str(), pathA.c_str());
}

void WriteProfileStrings(std::initializer_list<ProfileValue> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size() * 3);
  for (const ProfileValue& v : values) {
    texts.push_back(platform::ToAnsi(v.section));
    texts.push_back(platform::ToAnsi(v.key));
    texts.push_back(platform::ToAnsi(v.value));
  }
  std::vector<platform::ProfileEntry> entries;
  entries.reserve(values.size());
  for (size_t i = 0; i < texts.size(); i += 3)
    entries.push_back({texts[i].c_str(), texts[i + 1].c_str(), texts[i + 2].c_str()});
  const std::string pathA = platform::ToAnsi(ProfilePath);
  // Unnoticed, as a single write's failure is.
  platform::WritePrivateProfileEntries(entries, pathA.c_str());
}

void WaitTicks(float milliseconds, platform::TickClock& clock, const std::function<void()>& pump) {
  double target = static_cast<double>(clock.Ticks()) + static_cast<double>(milliseconds);
  int32_t now = 0;
  if (target >= 2147483647.0) {
    // The counter wraps to -2147483648 before it gets there; wait for the wrap, then for the
    // target on the far side of it.
    target -= 4294967296.0;
    do {
      pump();
      now = clock.Ticks();
    } while (now >= 0);
  }
  do {
    pump();
    now = clock.Ticks();
  } while (!(target < static_cast<double>(now)));
}

void WaitTicks(float milliseconds) {
  platform::SystemTickClock clock;
  WaitTicks(milliseconds, clock, [] { QCoreApplication::processEvents(); });
}
