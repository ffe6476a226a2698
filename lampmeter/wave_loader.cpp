#include "lampmeter/wave_loader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

#include "lampmeter/chooser_state.h"

namespace lampmeter {

namespace {

// Reads up to size bytes at offset; bytes the file does not hold are left as they are. Returns the
// number of bytes read, or -1 when the system reports an error.
int64_t ReadAt(QFile& file, int64_t offset, char* into, int64_t size) {
  if (!file.seek(offset)) return -1;
  return file.read(into, size);
}

// One header byte; a byte beyond the end of a short file counts as 0.
bool ReadHeaderByte(QFile& file, int64_t offset, uint8_t& value) {
  char byte = 0;
  const int64_t got = ReadAt(file, offset, &byte, 1);
  if (got < 0) return false;
  value = got == 1 ? static_cast<uint8_t>(byte) : 0;
  return true;
}

QString WithPath(const char16_t* text, const QString& path) {
  return QString::fromUtf16(text) + u'\n' + path;
}

}  // namespace

int32_t UsableDataLength(uint32_t announced, int64_t bytesHeld) {
  const int64_t held = std::clamp<int64_t>(bytesHeld, 0, kReadBufferBytes);
  return static_cast<int32_t>(std::min<int64_t>(announced, held));
}

void LoadWave(MeterState& state, Ports& ports, platform::Desktop& desktop) {
  const QString path = ChosenPath;

  const QFileInfo info(path);
  if (!info.exists()) {
    desktop.Inform(WithPath(u"ファイルが見つかりません", path));
    return;
  }
  if (info.size() > kMaxWaveFileBytes) {
    desktop.Inform(QStringLiteral(u"ファイルのサイズが大きすぎます"));
    return;
  }

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    desktop.Inform(WithPath(u"ファイルを開けません", path));
    return;
  }

  const auto unreadable = [&] {
    file.close();
    desktop.Inform(WithPath(u"ファイルを読み込めません", path));
  };

  uint8_t channels = 0;
  if (!ReadHeaderByte(file, kChannelOffset, channels)) return unreadable();
  if (channels != 1) {
    file.close();
    desktop.Inform(QStringLiteral(u"ファイルはステレオです"));
    return;
  }

  uint8_t bits = 0;
  if (!ReadHeaderByte(file, kBitsOffset, bits)) return unreadable();
  if (bits != 8) {
    file.close();
    desktop.Inform(QStringLiteral(u"ファイルは8ﾋﾞｯﾄではありません"));
    return;
  }

  std::array<uint8_t, 4> size{};
  if (ReadAt(file, kDataSizeOffset, reinterpret_cast<char*>(size.data()), 4) < 0) {
    return unreadable();
  }
  const uint32_t announced =
      size[0] | (size[1] << 8) | (size[2] << 16) | (static_cast<uint32_t>(size[3]) << 24);

  // The whole data block in one read; the size check above keeps it well inside the buffer.
  std::array<char, kReadBufferBytes> buffer;
  const int64_t held = ReadAt(file, kDataOffset, buffer.data(), kReadBufferBytes);
  file.close();
  if (held < 0) {
    desktop.Inform(WithPath(u"ファイルを読み込めません", path));
    return;
  }

  // A header may announce more than the file holds (or a size that does not even fit the
  // count): only the bytes read are taken, so neither the conversion nor a tick leaves the store.
  state.DataLength = UsableDataLength(announced, held);
  ports.CHRVAL1(buffer.data(), state.Samples.data(), static_cast<int16_t>(state.DataLength));
}

}  // namespace lampmeter
