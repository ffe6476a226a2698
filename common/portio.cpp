// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/portio.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/desktop.h"
#include "platform/raised_rights.h"
#include "platform/trusted_place.h"

namespace {

std::function<void(const QString&)>& Notice() {
  static std::function<void(const QString&)> notice;
  return notice;
}

// A message of the binding itself: the detail on standard error, both lines to the notice.
void Tell(const QString& summary, const QString& detail) {
  std::fprintf(stderr, "%s\n", detail.toUtf8().constData());
  if (Notice()) Notice()(summary + u'\n' + detail);
}

// A message of the library, which has put its detail on standard error already.
void ForwardLibraryMessage(const char* message) {
  if (Notice() && message) Notice()(QString::fromUtf8(message));
}

QString DlError() {
  const char* text = dlerror();
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown reason");
}

QString LoadedPath(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
    return QString::fromLocal8Bit(map->l_name);
  }
  return QStringLiteral("Ravelio.DLL");
}

// Whether the user may load what is at path: the file and every folder above it belong to root
// or to the user and no one else may write them, else someone else could put their code in the
// program. After a program has given up a right it held, root alone: what it took with that right
// (its I/O ports) is still there. Empty when it may; else why not. resolved gets the path with its
// symbolic links resolved, which is the one to load.
std::string WhyNotTrusted(const std::string& path, std::string& resolved) {
  const platform::PlaceOwners owners = platform::RaisedRights()
                                           ? platform::PlaceOwners::kRootOnly
                                           : platform::PlaceOwners::kRootOrUser;
  return platform::CheckTrustedPlace(path, owners, resolved).why;
}

const QString kUnplugged =
    QStringLiteral("Port writes do nothing and port reads give 0 until the program ends.");

}  // namespace

std::vector<std::string> PortLibraryPlaces() {
  std::vector<std::string> places;
  // With raised rights, only the copy that came with the program.
  if (!platform::RaisedRights()) {
    if (const char* chosen = std::getenv("RAVELIO_DLL"); chosen && *chosen)
      places.emplace_back(chosen);
    places.emplace_back("/ORVALD/Ravelio.DLL");
  }
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    std::string folder(program, static_cast<std::size_t>(length));
    folder.erase(folder.find_last_of('/') + 1);
    places.push_back(folder + "Ravelio.DLL");
  }
  return places;
}

void SetPortLibraryNotice(std::function<void(const QString&)> notice) {
  Notice() = std::move(notice);
}

std::function<void(const QString&)> PortNoticeAfterTheHandler(platform::Desktop& desktop) {
  return [&desktop](const QString& text) { platform::InformAfterTheHandler(desktop, text); };
}

PortLibrary::PortLibrary(std::vector<std::string> places) : places_(std::move(places)) {}

PortLibrary::~PortLibrary() {
  if (handle_) dlclose(handle_);
}

bool PortLibrary::Load() {
  if (tried_) return handle_ != nullptr;
  tried_ = true;
  QString failures;
  for (const std::string& place : places_) {
    const QString placeText = QString::fromLocal8Bit(place.c_str());
    std::string resolved;
    QString reason;
    if (const std::string why = WhyNotTrusted(place, resolved); !why.empty()) {
      reason = QString::fromLocal8Bit(why.c_str());
      // A place that holds a file but is refused says so, apart from one that holds nothing.
      if (access(place.c_str(), F_OK) == 0) reason = QStringLiteral("skipped: ") + reason;
    } else {
      handle_ = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_) break;
      reason = DlError();
      // dlerror starts with the path; the list names it already.
      const QString resolvedText = QString::fromLocal8Bit(resolved.c_str());
      if (reason.startsWith(resolvedText + QStringLiteral(": ")))
        reason.remove(0, resolvedText.size() + 2);
    }
    failures += QStringLiteral("%1%2 (%3)").arg(failures.isEmpty() ? "" : "; ", placeText, reason);
  }
  if (!handle_) {
    if (places_.empty()) failures = QStringLiteral("no place given");
    Tell(QStringLiteral("ポートライブラリが見つかりません。"),
         QStringLiteral("The port I/O library Ravelio.DLL cannot be loaded. Places tried: %1. %2")
             .arg(failures, kUnplugged));
    return false;
  }
  using NoticeFn = void (*)(void (*)(const char*));
  if (auto onNotice = reinterpret_cast<NoticeFn>(dlsym(handle_, "RavelioOnNotice"))) {
    onNotice(ForwardLibraryMessage);
  }
  using StatusFn = const char* (*)();
  if (auto status = reinterpret_cast<StatusFn>(dlsym(handle_, "RavelioStatus"))) {
    ForwardLibraryMessage(status());
  }
  return true;
}

void* PortLibrary::Lookup(const char* name) {
  dlerror();
  void* routine = dlsym(handle_, name);
  if (!routine) {
    // Taken before dlinfo, which clears it.
    const QString reason = DlError();
    const QString routineName = QString::fromLatin1(name);
    Tell(QStringLiteral("ポートライブラリに %1 がありません。").arg(routineName),
         QStringLiteral("The port I/O library %1 has no routine %2 (%3). %4")
             .arg(LoadedPath(handle_), routineName, reason,
                  name == std::string_view("CHRVAL1")
                      ? QStringLiteral("CHRVAL1 leaves its array unchanged until the program ends.")
                      : kUnplugged));
  }
  return routine;
}

// Each routine's first call binds it; later calls take only the test of the stored pointer and
// a jump. The binding stays out of line, so that the fast path needs no stack frame.
#define BINDING_PATH __attribute__((noinline, cold))
int16_t PortLibrary::InpB(int16_t port) {
  if (inpB_) [[likely]]
    return inpB_(port);
  static constexpr auto bind = [](PortLibrary* self, int16_t port) BINDING_PATH -> int16_t {
    if (self->inpBTried_) return 0;
    self->inpBTried_ = true;
    if (!self->Load()) return 0;
    self->inpB_ = reinterpret_cast<InpBFn>(self->Lookup("InpB"));
    return self->inpB_ ? self->inpB_(port) : 0;
  };
  return bind(this, port);
}

void PortLibrary::OutB(int16_t port, int16_t value) {
  if (outB_) [[likely]]
    return outB_(port, value);
  static constexpr auto bind = [](PortLibrary* self, int16_t port, int16_t value) BINDING_PATH {
    if (self->outBTried_) return;
    self->outBTried_ = true;
    if (!self->Load()) return;
    self->outB_ = reinterpret_cast<OutBFn>(self->Lookup("OutB"));
    if (self->outB_) self->outB_(port, value);
  };
  return bind(this, port, value);
}

void PortLibrary::CHRVAL1(const char* text, int16_t* first, int16_t count) {
  if (chrval1_) [[likely]]
    return chrval1_(text, first, count);
  static constexpr auto bind = [](PortLibrary* self, const char* text, int16_t* first,
                                  int16_t count) BINDING_PATH {
    if (self->chrval1Tried_) return;
    self->chrval1Tried_ = true;
    if (!self->Load()) return;
    self->chrval1_ = reinterpret_cast<CHRVAL1Fn>(self->Lookup("CHRVAL1"));
    if (self->chrval1_) self->chrval1_(text, first, count);
  };
  return bind(this, text, first, count);
}

namespace {

// Never destroyed: a call from another static's destructor at exit still finds it.
PortLibrary& ProcessLibrary() {
  static PortLibrary* const library = new PortLibrary(PortLibraryPlaces());
  return *library;
}

using portio_detail::CHRVAL1Fn;
using portio_detail::InpBFn;
using portio_detail::OutBFn;

int16_t NoInpB(int16_t) {
  return 0;
}
void NoOutB(int16_t, int16_t) {}
void NoCHRVAL1(const char*, int16_t*, int16_t) {}

// The first call of each routine binds it, then sends every later call straight to the library.
int16_t FirstInpB(int16_t port) {
  const int16_t result = ProcessLibrary().InpB(port);
  const InpBFn bound = ProcessLibrary().BoundInpB();
  portio_detail::inpB.store(bound ? bound : NoInpB, std::memory_order_release);
  return result;
}
void FirstOutB(int16_t port, int16_t value) {
  ProcessLibrary().OutB(port, value);
  const OutBFn bound = ProcessLibrary().BoundOutB();
  portio_detail::outB.store(bound ? bound : NoOutB, std::memory_order_release);
}
void FirstCHRVAL1(const char* text, int16_t* first, int16_t count) {
  ProcessLibrary().CHRVAL1(text, first, count);
  const CHRVAL1Fn bound = ProcessLibrary().BoundCHRVAL1();
  portio_detail::chrval1.store(bound ? bound : NoCHRVAL1, std::memory_order_release);
}

}  // namespace

namespace portio_detail {
std::atomic<InpBFn> inpB{FirstInpB};
std::atomic<OutBFn> outB{FirstOutB};
std::atomic<CHRVAL1Fn> chrval1{FirstCHRVAL1};
}  // namespace portio_detail
