#include "common/portio.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

void TellStandardError(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

std::function<void(const QString&)>& Notice() {
  static std::function<void(const QString&)> notice = TellStandardError;
  return notice;
}

void Tell(const QString& message) {
  Notice()(message);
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

const QString kUnplugged =
    QStringLiteral("Port writes do nothing and port reads give 0 until the program ends.");

}  // namespace

std::vector<std::string> PortLibraryPlaces() {
  std::vector<std::string> places;
  if (const char* chosen = std::getenv("RAVELIO_DLL"); chosen && *chosen)
    places.emplace_back(chosen);
  places.emplace_back("/ORVALD/Ravelio.DLL");
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    std::string folder(program, static_cast<std::size_t>(length));
    folder.erase(folder.find_last_of('/') + 1);
    places.push_back(folder + "Ravelio.DLL");
  }
  return places;
}

// An empty notice puts the default back.
void SetPortLibraryNotice(std::function<void(const QString&)> notice) {
  Notice() = notice ? std::move(notice) : TellStandardError;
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
    handle_ = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) break;
    QString reason = DlError();
    // dlerror starts with the path; the list below names it already.
    const QString placeText = QString::fromLocal8Bit(place.c_str());
    if (reason.startsWith(placeText + QStringLiteral(": "))) reason.remove(0, placeText.size() + 2);
    failures += QStringLiteral("\n  %1: %2").arg(placeText, reason);
  }
  if (!handle_) {
    if (places_.empty()) failures = QStringLiteral("\n  (no place given)");
    Tell(QStringLiteral("The port I/O library Ravelio.DLL cannot be loaded. Places tried:%1\n%2")
             .arg(failures, kUnplugged));
    return false;
  }
  using StatusFn = const char* (*)();
  if (auto status = reinterpret_cast<StatusFn>(dlsym(handle_, "RavelioStatus"))) {
    if (const char* message = status()) Tell(QString::fromUtf8(message) + u'\n' + kUnplugged);
  }
  return true;
}

void* PortLibrary::Lookup(const char* name) {
  dlerror();
  void* routine = dlsym(handle_, name);
  if (!routine) {
    // Taken before dlinfo, which clears it.
    const QString reason = DlError();
    Tell(QStringLiteral("The port I/O library %1 has no routine %2 (%3).\n%4")
             .arg(LoadedPath(handle_), QString::fromLatin1(name), reason,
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
std::atomic<PortLibrary*> processLibrary{nullptr};

[[gnu::noinline]] PortLibrary& MakeProcessLibrary() {
  static PortLibrary* const library = new PortLibrary(PortLibraryPlaces());
  processLibrary.store(library, std::memory_order_release);
  return *library;
}

// The first call of all makes the binding; out of line, so that later calls need no stack frame.
[[gnu::noinline]] int16_t FirstInpB(int16_t port) {
  return MakeProcessLibrary().InpB(port);
}
[[gnu::noinline]] void FirstOutB(int16_t port, int16_t value) {
  MakeProcessLibrary().OutB(port, value);
}
[[gnu::noinline]] void FirstCHRVAL1(const char* text, int16_t* first, int16_t count) {
  MakeProcessLibrary().CHRVAL1(text, first, count);
}

PortLibrary* ProcessLibrary() {
  return processLibrary.load(std::memory_order_acquire);
}

}  // namespace

__attribute__((flatten)) int16_t InpB(int16_t port) {
  if (PortLibrary* library = ProcessLibrary()) [[likely]]
    return library->InpB(port);
  return FirstInpB(port);
}

__attribute__((flatten)) void OutB(int16_t port, int16_t value) {
  if (PortLibrary* library = ProcessLibrary()) [[likely]]
    return library->OutB(port, value);
  FirstOutB(port, value);
}

__attribute__((flatten)) void CHRVAL1(const char* text, int16_t* first, int16_t count) {
  if (PortLibrary* library = ProcessLibrary()) [[likely]]
    return library->CHRVAL1(text, first, count);
  FirstCHRVAL1(text, first, count);
}
