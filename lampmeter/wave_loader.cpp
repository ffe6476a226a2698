// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampmeter/wave_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "lampmeter/chooser_names.h"
#include "lampmeter/chooser_state.h"
#include "platform/unique_fd.h"

namespace lampmeter {

namespace {

// A regular file opened for reading, read with pread.
class DescriptorWaveFile final : public WaveFile {
 public:
  DescriptorWaveFile(platform::UniqueFd fd, int64_t size) : fd_(std::move(fd)), size_(size) {}
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, std::span<char> into) override {
    size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = ::pread(fd_.Get(), into.data() + done, into.size() - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }
  void Close() override { fd_.Reset(); }

 private:
  platform::UniqueFd fd_;
  int64_t size_;
};

// One header byte; a byte beyond the end of a short file counts as 0.
bool ReadHeaderByte(WaveFile& file, int64_t offset, uint8_t& value) {
  char byte = 0;
  const int64_t got = file.ReadAt(offset, std::span<char>(&byte, 1));
  if (got < 0) return false;
  value = got == 1 ? static_cast<uint8_t>(byte) : 0;
  return true;
}

QString WithPath(const char16_t* text, const QString& path) {
  return QString::fromUtf16(text) + u'\n' + path;
}

}  // namespace

int64_t MemoryWaveFile::ReadAt(int64_t offset, std::span<char> into) {
  if (offset < 0) return -1;
  if (offset >= Size()) return 0;
  const auto count = std::min<size_t>(into.size(), bytes_.size() - static_cast<size_t>(offset));
  std::memcpy(into.data(), bytes_.data() + offset, count);
  return static_cast<int64_t>(count);
}

int32_t UsableDataLength(uint32_t announced, int64_t bytesHeld) {
  const int64_t held = std::clamp<int64_t>(bytesHeld, 0, kReadBufferBytes);
  return static_cast<int32_t>(std::min<int64_t>(announced, held));
}

void LoadWave(MeterState& state, Ports& ports, platform::Desktop& desktop) {
  const QString path = ChosenPath;
  // The chooser's bytes, unless ChosenPath was set to another path since.
  const QByteArray name =
      !ChosenFile.isEmpty() && ShownPath(ChosenFile) == path ? ChosenFile : QFile::encodeName(path);

  // A file that is too large is refused without being opened.
  struct stat named {};
  if (::stat(name.constData(), &named) != 0) {
    desktop.Inform(WithPath(u"ファイルが見つかりません", path));
    return;
  }
  if (S_ISREG(named.st_mode) && named.st_size > kMaxWaveFileBytes) {
    desktop.Inform(QStringLiteral(u"ファイルのサイズが大きすぎます"));
    return;
  }

  // The name may stand for something else by now: the open does not wait (a FIFO without a
  // writer would hold it for ever), and only what the descriptor shows counts.
  platform::UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd.Ok() || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    fd.Reset();
    desktop.Inform(WithPath(u"ファイルを開けません", path));
    return;
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    fd.Reset();
    desktop.Inform(WithPath(u"ファイルを開けません", path));
    return;
  }

  DescriptorWaveFile file(std::move(fd), static_cast<int64_t>(opened.st_size));
  LoadWave(state, file, path, ports, desktop);
}

void LoadWave(MeterState& state, WaveFile& file, const QString& path, Ports& ports,
              platform::Desktop& desktop) {
  const auto refuse = [&](const QString& message) {
    file.Close();
    desktop.Inform(message);
  };
  const auto unreadable = [&] { refuse(WithPath(u"ファイルを読み込めません", path)); };

  if (file.Size() > kMaxWaveFileBytes) {
    return refuse(QStringLiteral(u"ファイルのサイズが大きすぎます"));
  }

  uint8_t channels = 0;
  if (!ReadHeaderByte(file, kChannelOffset, channels)) return unreadable();
  if (channels != 1) return refuse(QStringLiteral(u"ファイルはステレオです"));

  uint8_t bits = 0;
  if (!ReadHeaderByte(file, kBitsOffset, bits)) return unreadable();
  if (bits != 8) return refuse(QStringLiteral(u"ファイルは8ﾋﾞｯﾄではありません"));

  std::array<uint8_t, 4> size{};
  if (file.ReadAt(kDataSizeOffset, std::span(reinterpret_cast<char*>(size.data()), size.size())) <
      0) {
    return unreadable();
  }
  const uint32_t announced =
      size[0] | (size[1] << 8) | (size[2] << 16) | (static_cast<uint32_t>(size[3]) << 24);

  // The whole data block in one read; the size check above keeps it well inside the buffer.
  std::array<char, kReadBufferBytes> buffer;
  const int64_t held = file.ReadAt(kDataOffset, buffer);
  file.Close();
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
