// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/sim_space.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/raised_rights.h"
#include "ravelio/private_file.h"

namespace ravelio {

namespace {

const char kFileName[] = "ravelio-ports";

std::string Reason(int error) {
  return std::strerror(error);
}

// Makes every missing folder of folder with mode 0700.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Empty when folder is one the user alone may change; else why not.
std::string WhyNotPrivate(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return Reason(errno);
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  if (info.st_uid != getuid()) return "another user owns it";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return "others may write it";
  return {};
}

// A folder named by the environment counts only when absolute: a relative one would name another
// folder whenever the program changed its current folder. None counts in a process with raised
// rights, whose caller would choose the file it writes.
const char* AbsoluteSetting(const char* name) {
  const char* value = platform::PathSetting(name);
  return value && value[0] == '/' ? value : nullptr;
}

// $XDG_RUNTIME_DIR; with raised rights the folder the system makes for the user's session.
std::string RuntimeFolder() {
  if (platform::RaisedRights()) return "/run/user/" + std::to_string(getuid());
  const char* runtime = AbsoluteSetting("XDG_RUNTIME_DIR");
  return runtime ? runtime : "";
}

std::string HomeFolder() {
  if (const char* home = AbsoluteSetting("HOME")) return home;
  // The password database knows the home folder of a user whose environment lost it.
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir) {
    return user->pw_dir;
  }
  return {};
}

// The spaces this process maps, so that the SIGBUS handler knows which faults are its own. Fixed
// slots of atomics: the handler may run at any instruction, and takes no lock.
enum SlotState : int { kFine, kGrownBack, kDetached };

struct Slot {
  std::atomic<uintptr_t> start{0};
  std::atomic<int> fd{-1};
  std::atomic<int> state{kFine};
  std::atomic<int> untold{0};      // 1 while a mended fault waits to be told
  std::atomic<long> sizeFound{0};  // the file's size when it was found cut short
  std::atomic<int> error{0};       // why it could not be grown back
  std::atomic<long long> lastFullSizeFault{0};
  std::atomic<int> retries{0};  // faults on a full-size file retried since the last mend
};

constexpr int kSlots = 64;
std::array<Slot, kSlots> slots;
std::array<std::string, kSlots> slotPaths;  // under slotLock; never read by the handler
std::mutex slotLock;

struct sigaction previousAction {};
std::atomic<void (*)()> mendedHook{nullptr};
std::atomic<SimIoSpace::Notice> notice{nullptr};

enum class Mended { kNot, kRetry, kTold };
constexpr int kMostRetries = 16;

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Puts the space back in order after a fault on it. The file cut short is grown back to its full
// size, as Open does with a short file, so that the programs sharing it stay connected; the bytes
// it lost read 0. When that cannot be done (or the fault has another cause, such as a full file
// system), zero pages of this process take the file's place, and the process no longer shares
// the space.
Mended Mend(Slot& slot) {
  const int fd = slot.fd.load(std::memory_order_acquire);
  const uintptr_t start = slot.start.load(std::memory_order_acquire);
  if (fd < 0 || start == 0) return Mended::kNot;
  struct stat info {};
  const bool statOk = fstat(fd, &info) == 0;
  if (statOk && info.st_size < static_cast<off_t>(SimIoSpace::kSize)) {
    slot.sizeFound.store(static_cast<long>(info.st_size), std::memory_order_relaxed);
    if (ftruncate(fd, SimIoSpace::kSize) == 0) {
      slot.retries.store(0, std::memory_order_relaxed);
      slot.state.store(kGrownBack, std::memory_order_relaxed);
      return Mended::kTold;
    }
    slot.error.store(errno, std::memory_order_relaxed);
  } else if (statOk) {
    // Full size already: another program grew the file back between the fault and now, and the
    // access succeeds when it runs again. A fault that comes back at once has another cause.
    // A busy machine may space out even a fault that keeps coming back: the retries are few.
    const long long now = MonotonicNanoseconds();
    if (now - slot.lastFullSizeFault.exchange(now, std::memory_order_relaxed) > 1'000'000 &&
        slot.retries.fetch_add(1, std::memory_order_relaxed) < kMostRetries) {
      return Mended::kRetry;
    }
    slot.error.store(EIO, std::memory_order_relaxed);
  } else {
    slot.error.store(errno, std::memory_order_relaxed);
  }
  void* zeros = mmap(reinterpret_cast<void*>(start), SimIoSpace::kSize, PROT_READ | PROT_WRITE,
                     MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (zeros == MAP_FAILED) return Mended::kNot;
  slot.state.store(kDetached, std::memory_order_relaxed);
  return Mended::kTold;
}

// A fault that is not ours goes where it went before this handler was put in place.
void PassOn(int signal, siginfo_t* info, void* context) {
  if (previousAction.sa_flags & SA_SIGINFO) {
    if (previousAction.sa_sigaction) previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  // A signal sent by someone to a program that ignores SIGBUS stays ignored; a real fault cannot
  // be ignored and ends the process as below.
  if (previousAction.sa_handler == SIG_IGN && info->si_code <= 0) return;
  // The default action: a fault repeats when the instruction runs again and then ends the
  // process; a signal sent by someone is sent again, to be delivered once this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  // Only a fault of the hardware names an address; a SIGBUS sent by someone is not ours.
  for (int i = 0; info->si_code > 0 && i < kSlots; ++i) {
    Slot& slot = slots[i];
    const uintptr_t start = slot.start.load(std::memory_order_acquire);
    if (start == 0 || address - start >= SimIoSpace::kSize) continue;
    const Mended mended = Mend(slot);
    if (mended == Mended::kNot) break;
    if (mended == Mended::kRetry) {
      errno = savedErrno;
      return;
    }
    slot.untold.store(1, std::memory_order_release);
    detail::mendedUntold.store(1, std::memory_order_release);
    if (void (*hook)() = mendedHook.load(std::memory_order_acquire)) hook();
    errno = savedErrno;
    return;
  }
  errno = savedErrno;
  PassOn(signal, info, context);
}

// Puts the handler in place at the first space opened, and takes it away when this code is
// unloaded (Ravelio.DLL closed by its caller): a handler whose code is gone would turn the next
// SIGBUS into a crash of its own.
class BusErrorHandler {
 public:
  BusErrorHandler() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGBUS, &action, &previousAction) == 0;
    if (!installed_) {
      std::fprintf(stderr,
                   "Ravelio.DLL: no SIGBUS handler (%s); a simulated I/O space cut short "
                   "while in use would end the program.\n",
                   Reason(errno).c_str());
    }
  }
  ~BusErrorHandler() {
    struct sigaction current {};
    if (installed_ && sigaction(SIGBUS, nullptr, &current) == 0 &&
        (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnBusError) {
      sigaction(SIGBUS, &previousAction, nullptr);
    }
  }
  BusErrorHandler(const BusErrorHandler&) = delete;
  BusErrorHandler& operator=(const BusErrorHandler&) = delete;

 private:
  bool installed_ = false;
};

void InstallHandler() {
  static const BusErrorHandler handler;
}

int ClaimSlot(uintptr_t start, int fd, const std::string& path) {
  std::lock_guard<std::mutex> hold(slotLock);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].start.load(std::memory_order_relaxed) != 0) continue;
    slotPaths[i] = path;
    slots[i].state.store(kFine, std::memory_order_relaxed);
    slots[i].lastFullSizeFault.store(0, std::memory_order_relaxed);
    slots[i].retries.store(0, std::memory_order_relaxed);
    slots[i].untold.store(0, std::memory_order_relaxed);
    slots[i].fd.store(fd, std::memory_order_release);
    slots[i].start.store(start, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseSlot(int i) {
  if (i < 0) return;
  std::lock_guard<std::mutex> hold(slotLock);
  slots[i].start.store(0, std::memory_order_release);
  slots[i].fd.store(-1, std::memory_order_release);
  slots[i].untold.store(0, std::memory_order_relaxed);
}

// Empty when the file is one the space may take (new or empty, or exactly 65536 bytes, with this
// one name); else what the file is and why it is not taken.
std::string WhyNotASpace(const struct stat& info) {
  if (info.st_nlink != 1) {
    return "it is a file with " + std::to_string(info.st_nlink) +
           " names (hard links), and the ports would change it under every name; a space file "
           "has one name";
  }
  if (info.st_size != 0 && info.st_size != static_cast<off_t>(SimIoSpace::kSize)) {
    return "it is a file of " + std::to_string(info.st_size) +
           " bytes, so it holds something other than ports; a space file is empty or exactly "
           "65536 bytes long, and this one is left as it is";
  }
  return {};
}

void TellStandardError(const std::string& message) {
  // The first line is for the user's message box; standard error takes the detail.
  const std::size_t newline = message.find('\n');
  std::fprintf(stderr, "Ravelio.DLL: %s\n",
               (newline == std::string::npos ? message : message.substr(newline + 1)).c_str());
}

}  // namespace

std::string SimIoSpace::DefaultPath(std::string& error) {
  if (const char* ports = platform::PathSetting("RAVELIO_PORTS"); ports && *ports) return ports;
  if (const std::string runtime = RuntimeFolder(); !runtime.empty()) {
    // A runtime folder that is not the user's own is passed over, as for any XDG folder.
    if (WhyNotPrivate(runtime).empty()) return runtime + "/" + kFileName;
  }
  std::string cache;
  if (const char* xdgCache = AbsoluteSetting("XDG_CACHE_HOME")) {
    cache = xdgCache;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    cache = home + "/.cache";
  } else {
    error =
        "The simulated I/O space has no folder of the user's own: XDG_RUNTIME_DIR, "
        "XDG_CACHE_HOME and HOME are unset, and the user has no home folder.";
    return {};
  }
  const int made = MakeFolders(cache) ? 0 : errno;
  if (const std::string why = made ? Reason(made) : WhyNotPrivate(cache); !why.empty()) {
    error = "The folder " + cache + " of the simulated I/O space is refused: " + why + ".";
    return {};
  }
  return cache + "/" + kFileName;
}

std::string SimIoSpace::DefaultPath() {
  std::string error;
  std::string path = DefaultPath(error);
  if (path.empty()) std::fprintf(stderr, "Ravelio.DLL: %s\n", error.c_str());
  return path;
}

std::optional<SimIoSpace> SimIoSpace::Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    error =
        "The simulated I/O space has no folder of the user's own (XDG_RUNTIME_DIR, "
        "XDG_CACHE_HOME or HOME names none that can be used).";
    return std::nullopt;
  }
  const auto fail = [&](const std::string& what, int why) {
    error = "The simulated I/O space " + path + " cannot be " + what + ": " + Reason(why) + ".";
    return std::nullopt;
  };
  const auto refuse = [&](const char* why) {
    error = "The simulated I/O space " + path + " is refused: " + why + ".";
    return std::nullopt;
  };
  // Whoever else may change the bytes could drive this user's programs; whoever may read them
  // sees what the programs do.
  struct stat info {};
  platform::UniqueFd file = OpenPrivateFile(
      path, {"The simulated I/O space", "others may write it", "others may read it"}, info, error);
  if (!file.Ok()) return std::nullopt;
  // A space file is one this library made: a mistyped RAVELIO_PORTS must not turn a file that holds
  // something else into 65536 bytes of ports, nor reach a file through its other names.
  if (const std::string why = WhyNotASpace(info); !why.empty()) return refuse(why.c_str());
  // A fresh file grows with zero bytes.
  if (info.st_size == 0 && ftruncate(file.Get(), kSize) != 0) {
    return fail("sized to 65536 bytes", errno);
  }
  // Blocks for every byte now: a sparse file on a full file system maps all the same, and the
  // first write to a page without a block would then fault. Where blocks cannot be reserved for
  // another reason, the sparse file serves as before.
  if (fallocate(file.Get(), 0, 0, kSize) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
    return fail("given room for its 65536 bytes", errno);
  }
  void* bytes = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
  if (bytes == MAP_FAILED) return fail("mapped", errno);
  InstallHandler();
  const int slot = ClaimSlot(reinterpret_cast<uintptr_t>(bytes), file.Get(), path);
  if (slot < 0) {
    std::fprintf(stderr,
                 "Ravelio.DLL: more than %d simulated I/O spaces are open; %s would end "
                 "the program if it were cut short while in use.\n",
                 kSlots, path.c_str());
  }
  return SimIoSpace(path, static_cast<volatile uint8_t*>(bytes), std::move(file), slot);
}

SimIoSpace::SimIoSpace(SimIoSpace&& other) noexcept
    : path_(std::move(other.path_)),
      bytes_(std::exchange(other.bytes_, nullptr)),
      file_(std::move(other.file_)),
      slot_(std::exchange(other.slot_, -1)) {}

SimIoSpace& SimIoSpace::operator=(SimIoSpace&& other) noexcept {
  if (this != &other) {
    Unmap();
    path_ = std::move(other.path_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    file_ = std::move(other.file_);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

SimIoSpace::~SimIoSpace() {
  Unmap();
}

void SimIoSpace::Unmap() {
  // Out of the handler's sight before the pages go.
  ReleaseSlot(std::exchange(slot_, -1));
  if (bytes_) munmap(const_cast<uint8_t*>(bytes_), kSize);
  bytes_ = nullptr;
  file_.Reset();
}

bool SimIoSpace::Detached() const {
  return slot_ >= 0 && slots[slot_].state.load(std::memory_order_acquire) == kDetached;
}

void SimIoSpace::SetNotice(Notice told) {
  notice.store(told, std::memory_order_release);
}

void SimIoSpace::SetMendedHook(void (*hook)()) {
  mendedHook.store(hook, std::memory_order_release);
}

void SimIoSpace::TellMended() {
  if (!detail::mendedUntold.load(std::memory_order_relaxed) ||
      !detail::mendedUntold.exchange(0, std::memory_order_acq_rel)) {
    return;
  }
  std::vector<std::string> messages;
  {
    std::lock_guard<std::mutex> hold(slotLock);
    for (int i = 0; i < kSlots; ++i) {
      Slot& slot = slots[i];
      if (slot.start.load(std::memory_order_acquire) == 0 ||
          !slot.untold.exchange(0, std::memory_order_acq_rel)) {
        continue;
      }
      const std::string cut = "The simulated I/O space " + slotPaths[i] + " was cut short to " +
                              std::to_string(slot.sizeFound.load()) + " bytes while in use; ";
      if (slot.state.load() == kDetached) {
        messages.push_back(
            "模擬ポートのファイルが切り詰められました。\n" + cut + "it cannot be grown back (" +
            Reason(slot.error.load()) +
            "), and this program no longer shares its ports with any other program.");
      } else {
        messages.push_back("模擬ポートのファイルが切り詰められました。\n" + cut +
                           "it was grown back to 65536 bytes, and the ports it had lost read 0.");
      }
    }
  }
  const Notice told = notice.load(std::memory_order_acquire);
  for (const std::string& message : messages) (told ? told : TellStandardError)(message);
}

}  // namespace ravelio
