// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseflip/caseflip_logic.h"

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/winapi.h"

namespace caseflip {

namespace {

// The system's routine on exactly the bytes of the text's CP932 form.
QString ConvertAnsi(std::string buffer, Case to) {
  if (buffer.empty()) return {};
  const auto length = static_cast<uint32_t>(buffer.size());
  if (to == Case::kLower) {
    CharLowerBuffA(buffer.data(), length);
  } else {
    CharUpperBuffA(buffer.data(), length);
  }
  return platform::FromAnsi(buffer);
}

// Whether b is a with at most the case of ASCII letters changed, so that every character came
// back from the code page as itself.
bool SameButLetterCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const char16_t x = a[i].unicode();
    const char16_t y = b[i].unicode();
    if (x == y) continue;
    const char16_t folded = x | 0x20;
    if (folded != (y | 0x20) || folded < u'a' || folded > u'z') return false;
  }
  return true;
}

// The characters of a text, a surrogate pair counting as one.
std::vector<QStringView> Characters(QStringView text) {
  std::vector<QStringView> characters;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype size =
        text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    characters.push_back(text.mid(i, size));
    i += size;
  }
  return characters;
}

}  // namespace

QString ConvertCase(const QString& text, Case to) {
  if (text.isEmpty()) return text;
  const QString converted = ConvertAnsi(platform::ToAnsi(text), to);
  if (SameButLetterCase(text, converted)) return converted;

  // Some characters did not come back as themselves: those CP932 lacks come back as "?", others
  // as the character CP932 holds for them ("¥" as "\"). They have no case here and stay as typed.
  // Characters go through the code page one for one, so the two texts keep in step, except where
  // the conversion drops a character (U+FEFF): then each goes through on its own.
  const std::vector<QStringView> before = Characters(text);
  std::vector<QStringView> after = Characters(converted);
  std::vector<QString> alone;
  if (after.size() != before.size()) {
    alone.reserve(before.size());
    for (const QStringView character : before) {
      alone.push_back(ConvertAnsi(platform::ToAnsi(character), to));
    }
    after.assign(alone.begin(), alone.end());
  }
  QString result;
  result.reserve(text.size());
  for (size_t i = 0; i < before.size(); ++i) {
    result += SameButLetterCase(before[i], after[i]) ? after[i] : before[i];
  }
  return result;
}

}  // namespace caseflip
