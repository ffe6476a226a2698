// The simulated I/O space: 65536 bytes, byte n being port n, in a memory-mapped file that every
// program of the same user shares, so that what one program writes another reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ravelio {

class SimIoSpace {
 public:
  // $RAVELIO_PORTS when set; else "ravelio-ports" in $XDG_RUNTIME_DIR, else in the user's cache
  // folder ($XDG_CACHE_HOME or ~/.cache).
  static std::string DefaultPath();

  // Opens (creating with mode 0600, sized to 65536 bytes) and maps the file; nothing and a message
  // for the user in error when that fails.
  static std::optional<SimIoSpace> Open(const std::string& path, std::string& error);

  SimIoSpace(SimIoSpace&& other) noexcept;
  SimIoSpace& operator=(SimIoSpace&& other) noexcept;
  SimIoSpace(const SimIoSpace&) = delete;
  SimIoSpace& operator=(const SimIoSpace&) = delete;
  ~SimIoSpace();

  uint8_t Read(uint16_t port) const { return bytes_[port]; }
  void Write(uint16_t port, uint8_t value) { bytes_[port] = value; }
  const std::string& Path() const { return path_; }

  static constexpr std::size_t kSize = 65536;

 private:
  SimIoSpace(std::string path, volatile uint8_t* bytes) : path_(std::move(path)), bytes_(bytes) {}
  std::string path_;
  volatile uint8_t* bytes_ = nullptr;
};

}  // namespace ravelio
