#include "ravelio/sim_space.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ravelio {

namespace {

const char kFileName[] = "ravelio-ports";

std::string Reason() {
  return std::strerror(errno);
}

// Makes every missing folder of path (not the last element) with mode 0700.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string SimIoSpace::DefaultPath() {
  if (const char* ports = std::getenv("RAVELIO_PORTS"); ports && *ports) return ports;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    return std::string(runtime) + "/" + kFileName;
  }
  std::string cache;
  if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache && *xdgCache) {
    cache = xdgCache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    cache = std::string(home) + "/.cache";
  } else {
    cache = "/tmp";
  }
  // A failure here shows up as a clear message when Open cannot create the file.
  MakeFolders(cache);
  return cache + "/" + kFileName;
}

std::optional<SimIoSpace> SimIoSpace::Open(const std::string& path, std::string& error) {
  const auto fail = [&](const char* what) {
    error = "The simulated I/O space " + path + " cannot be " + what + ": " + Reason();
    return std::nullopt;
  };
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("opened");
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return fail("examined");
  }
  // A shorter file (a fresh one, or one cut by someone) grows with zero bytes; a longer one stays.
  if (info.st_size < static_cast<off_t>(kSize) && ftruncate(fd, kSize) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return fail("sized to 65536 bytes");
  }
  // Blocks for every byte now: a sparse file on a full file system maps all the same, and the
  // first write to a page without a block would then end the program with SIGBUS. Where blocks
  // cannot be reserved for another reason, the sparse file serves as before.
  if (fallocate(fd, 0, 0, kSize) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return fail("given room for its 65536 bytes");
  }
  void* bytes = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int saved = errno;
  close(fd);  // the mapping keeps the file
  if (bytes == MAP_FAILED) {
    errno = saved;
    return fail("mapped");
  }
  return SimIoSpace(path, static_cast<volatile uint8_t*>(bytes));
}

SimIoSpace::SimIoSpace(SimIoSpace&& other) noexcept
    : path_(std::move(other.path_)), bytes_(other.bytes_) {
  other.bytes_ = nullptr;
}

SimIoSpace& SimIoSpace::operator=(SimIoSpace&& other) noexcept {
  if (this != &other) {
    if (bytes_) munmap(const_cast<uint8_t*>(bytes_), kSize);
    path_ = std::move(other.path_);
    bytes_ = other.bytes_;
    other.bytes_ = nullptr;
  }
  return *this;
}

SimIoSpace::~SimIoSpace() {
  if (bytes_) munmap(const_cast<uint8_t*>(bytes_), kSize);
}

}  // namespace ravelio
