/*
 * Converts a text's case byte by byte in its ANSI code page form, and maps the button indexes to
 * ending the program, lower case or upper case.
 */
#include "caseflip/case_convert.h"

#include <string>

#include "platform/codepage.h"
#include "platform/winapi.h"

QString ConvertCase(const QString& text, Case to) {
  std::string buffer = platform::ToAnsi(text);
  // An empty buffer holds nothing to convert, so the text goes back as it came.
  if (buffer.empty()) return text;
  // Exactly the text's bytes: the routine must see no terminator and nothing past the text.
  const auto length = static_cast<uint32_t>(buffer.size());
  if (to == Case::Lower) {
    CharLowerBuffA(buffer.data(), length);
  } else {
    CharUpperBuffA(buffer.data(), length);
  }
  return platform::FromAnsi(buffer);
}

QString Caseflip::Command1Click(int index, const QString& text1) {
  switch (index) {
    case 0:
      desktop_.EndProgram();
      return text1;
    case 1:
      return ConvertCase(text1, Case::Lower);
    case 2:
      return ConvertCase(text1, Case::Upper);
    default:
      return text1;
  }
}
