// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <QByteArray>
#include <algorithm>
#include <utility>

namespace platform {
namespace {

// One conversion direction, opened once per thread: an iconv descriptor carries shift state and
// must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in, calling onBad(rest, replacement) for a sequence that cannot be converted; onBad
  // appends its replacement and returns how many input bytes to skip (at least 1).
  template <typename OnBad>
  std::string Run(std::string_view in, OnBad onBad) {
    std::string out;
    if (!Ok()) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    // glibc converts through an intermediate buffer, so each call costs about a buffer's worth of
    // input whatever it converts: after the first bad sequence the text goes in small pieces, or a
    // text full of such sequences would take quadratic time. A piece holds any whole sequence.
    size_t piece = srcLeft;
    constexpr size_t kSmallPiece = 64;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      const size_t fed = std::min(srcLeft, piece);
      size_t fedLeft = fed;
      const size_t r = iconv(cd_, &src, &fedLeft, &dst, &dstLeft);
      srcLeft -= fed - fedLeft;
      used = out.size() - dstLeft;
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // A sequence cut off by the end of a piece, not of the text: the next piece starts with it.
      if (errno == EINVAL && fed < srcLeft + (fed - fedLeft)) continue;
      // EILSEQ or EINVAL at the end of the text: replace and go on after it.
      std::string replacement;
      size_t skip = onBad(std::string_view(src, srcLeft), replacement);
      if (skip == 0 || skip > srcLeft) skip = srcLeft;
      src += skip;
      srcLeft -= skip;
      const size_t need = used + replacement.size() + srcLeft * 2 + 16;
      if (out.size() < need) out.resize(std::max(need, out.size() * 2));
      replacement.copy(out.data() + used, replacement.size());
      used += replacement.size();
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      piece = kSmallPiece;
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& ToCp932() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

Converter& FromCp932() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t Utf8Length(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF4) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC2 && b < 0xE0) return 2;
  return 1;
}

}  // namespace

std::string ToAnsi(QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  return ToCp932().Run(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                       [](std::string_view rest, std::string& out) {
                         out.push_back('?');
                         return Utf8Length(static_cast<unsigned char>(rest.front()));
                       });
}

QString FromAnsi(std::string_view bytes) {
  const std::string utf8 = FromCp932().Run(bytes, [](std::string_view, std::string& out) {
    out.append("\xEF\xBF\xBD");  // U+FFFD
    return size_t{1};
  });
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string AnsiPathToLocal(const char* ansiPath) {
  if (ansiPath == nullptr) return {};
  // Decoded first, so that a 0x5C trail byte of a double-byte character is never taken for "\".
  QString path = FromAnsi(ansiPath);
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path.toStdString();
}

}  // namespace platform
