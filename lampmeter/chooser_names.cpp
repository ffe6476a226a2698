// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/chooser_names.h"

#include <QList>
#include <QStringDecoder>
#include <string_view>

#include "platform/codepage.h"

namespace lampmeter {
namespace {

// "\x1B", "\u202E": upper-case hexadecimal digits after the prefix.
QString Hex(uint value, int digits, const char* prefix) {
  return QLatin1String(prefix) +
         QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Characters that would not show as themselves in one row of a list or a caption.
bool Hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString Escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const char32_t c : text.toUcs4()) {
    if (!Hidden(c)) {
      out += QString::fromUcs4(&c, 1);
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (c == u'\t') {
      out += QStringLiteral("\\t");
    } else if (c == u'\r') {
      out += QStringLiteral("\\r");
    } else if (c < 0x80) {
      out += Hex(c, 2, "\\x");
    } else {
      out += Hex(c, 4, "\\u");
    }
  }
  return out;
}

// Length of the valid UTF-8 sequence at the start of bytes; 0 when there is none.
qsizetype Utf8SequenceAt(QByteArrayView bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  qsizetype length = 0;
  if (lead < 0x80) {
    length = 1;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
  }
  if (length == 0 || length > bytes.size()) return 0;
  // The decoder also refuses what the lead byte allows but UTF-8 does not (surrogates, overlong
  // forms, code points past U+10FFFF).
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes.first(length));
  return decoder.hasError() || decoded.isEmpty() ? 0 : length;
}

}  // namespace

QString ShownName(QByteArrayView name) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString asUtf8 = utf8.decode(name);
  if (!utf8.hasError()) return Escaped(asUtf8);
  // CP932 gives U+FFFD for a byte sequence that is not CP932, and for nothing else.
  const QString asCp932 =
      platform::FromAnsi(std::string_view(name.data(), static_cast<size_t>(name.size())));
  if (!asCp932.contains(QChar::ReplacementCharacter)) return Escaped(asCp932);
  QString shown;
  for (qsizetype i = 0; i < name.size();) {
    if (const qsizetype length = Utf8SequenceAt(name.sliced(i)); length > 0) {
      shown += Escaped(QString::fromUtf8(name.sliced(i, length)));
      i += length;
    } else {
      shown += Hex(static_cast<unsigned char>(name[i]), 2, "\\x");
      ++i;
    }
  }
  return shown;
}

QString NameBytesNote(QByteArrayView name) {
  const QString shown = ShownName(name);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString asUtf8 = utf8.decode(name);
  if (!utf8.hasError() && asUtf8 == shown) return {};
  QString bytes;
  for (const char byte : name) {
    if (!bytes.isEmpty()) bytes += u' ';
    bytes +=
        QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QChar(u'0')).toUpper();
  }
  // A name that is not UTF-8 and shows without escapes was decoded from CP932.
  const bool cp932 = utf8.hasError() && !shown.contains(u'\\');
  return (cp932 ? QStringLiteral("CP932: ") : QStringLiteral("Bytes: ")) + bytes;
}

QString ShownPath(QByteArrayView path) {
  QString shown;
  qsizetype start = 0;
  while (start <= path.size()) {
    qsizetype slash = path.indexOf('/', start);
    if (slash < 0) slash = path.size();
    shown += ShownName(path.sliced(start, slash - start));
    if (slash < path.size()) shown += u'/';
    start = slash + 1;
  }
  return shown;
}

QByteArray CleanPath(QByteArrayView path) {
  QList<QByteArrayView> parts;
  qsizetype start = 0;
  while (start <= path.size()) {
    qsizetype slash = path.indexOf('/', start);
    if (slash < 0) slash = path.size();
    const QByteArrayView part = path.sliced(start, slash - start);
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (!part.isEmpty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  QByteArray clean;
  for (const QByteArrayView part : parts) clean.append('/').append(part);
  return clean.isEmpty() ? QByteArrayLiteral("/") : clean;
}

QByteArray JoinPath(QByteArrayView folder, QByteArrayView name) {
  QByteArray joined = folder.toByteArray();
  if (!joined.endsWith('/')) joined += '/';
  return joined + name.toByteArray();
}

}  // namespace lampmeter
