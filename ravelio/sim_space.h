// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated I/O space: 65536 bytes, byte n being port n, in a memory-mapped file that every
// program of the same user shares, so that what one program writes another reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/unique_fd.h"

namespace ravelio {

namespace detail {
// Set by the fault handler, read on every access: one relaxed load and a test.
inline std::atomic<int> mendedUntold{0};
}  // namespace detail

class SimIoSpace {
 public:
  // $RAVELIO_PORTS when set; else "ravelio-ports" in $XDG_RUNTIME_DIR, else in the user's cache
  // folder ($XDG_CACHE_HOME or ~/.cache, made with mode 0700 when missing). Empty, with the reason
  // in error, when no folder of the user's own can be found or made. In a process with raised
  // rights no variable counts: /run/user/UID, else the cache folder in the home that the password
  // database gives.
  static std::string DefaultPath(std::string& error);
  // As above; the reason goes to standard error and Open("") refuses.
  static std::string DefaultPath();

  // Opens (creating with mode 0600, sized to 65536 bytes) and maps the file; nothing and a message
  // for the user in error when that fails. The file must be the user's own: a regular file, not
  // reached through a symbolic link, owned by the real user, with no right for group or others.
  // It must also be a space: new or empty, or exactly 65536 bytes long, with no other hard link.
  // A refused file is neither grown nor written.
  static std::optional<SimIoSpace> Open(const std::string& path, std::string& error);

  SimIoSpace(SimIoSpace&& other) noexcept;
  SimIoSpace& operator=(SimIoSpace&& other) noexcept;
  SimIoSpace(const SimIoSpace&) = delete;
  SimIoSpace& operator=(const SimIoSpace&) = delete;
  ~SimIoSpace();

  uint8_t Read(uint16_t port) const {
    TellWhatWasMended();
    return bytes_[port];
  }
  void Write(uint16_t port, uint8_t value) {
    TellWhatWasMended();
    bytes_[port] = value;
  }
  const std::string& Path() const { return path_; }
  // The mapped bytes, for callers that read and write them without Read and Write; they stay valid
  // while this space lives, even after the file was cut short.
  volatile uint8_t* Bytes() const { return bytes_; }
  // True once a fault could not be mended by growing the file back: the bytes are then this
  // process's own zero pages, shared with nobody.
  bool Detached() const;

  // Where the messages about mended faults go (a file cut short while mapped): each is told once,
  // in two lines, a short one for the user and the detail. Standard error unless set; nullptr
  // puts that back.
  using Notice = void (*)(const std::string& message);
  static void SetNotice(Notice notice);
  // Called from the fault handler, so it must be async-signal-safe, after each mended fault.
  static void SetMendedHook(void (*hook)());
  // Tells the messages of faults mended since the last call, through the notice.
  static void TellMended();
  // True while a mended fault waits to be told.
  static bool MendedUntold() { return detail::mendedUntold.load(std::memory_order_acquire) != 0; }

  static constexpr std::size_t kSize = 65536;

 private:
  SimIoSpace(std::string path, volatile uint8_t* bytes, platform::UniqueFd file, int slot)
      : path_(std::move(path)), bytes_(bytes), file_(std::move(file)), slot_(slot) {}
  void Unmap();
  static void TellWhatWasMended() {
    if (detail::mendedUntold.load(std::memory_order_relaxed)) [[unlikely]]
      TellMended();
  }

  std::string path_;
  volatile uint8_t* bytes_ = nullptr;
  // Kept open so that the fault handler can grow the file back.
  platform::UniqueFd file_;
  int slot_ = -1;
};

}  // namespace ravelio
