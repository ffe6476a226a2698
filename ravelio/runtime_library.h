// SPDX-License-Identifier: GPL-3.0-or-later
// A library that a backend loads only when it is chosen, and the routines it binds from it by
// name, so that Ravelio.DLL itself needs nothing but the C and C++ runtime.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <utility>

namespace ravelio {

class RuntimeLibrary {
 public:
  // Loads soname for the backend RAVELIO_BACKEND names `backend`; `library` and `package` name
  // it for the user (libieee1284, Debian package libieee1284-3).
  RuntimeLibrary(const char* soname, const char* backend, const char* library, const char* package)
      : soname_(soname),
        backend_(backend),
        library_(library),
        package_(package),
        handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
      const char* why = dlerror();
      loadError_ = why ? why : soname;
    }
  }
  ~RuntimeLibrary() {
    if (handle_) dlclose(handle_);
  }
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // Points field at the library's routine `name`; a routine it lacks is remembered for Ready().
  template <typename Routine>
  void Bind(Routine& field, const char* name) {
    void* routine = handle_ ? dlsym(handle_, name) : nullptr;
    if (handle_ && !routine) missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
    field = reinterpret_cast<std::remove_reference_t<Routine>>(routine);
  }

  // True when the library is loaded with every routine bound; otherwise error says what failed.
  bool Ready(std::string& error) const {
    const std::string prefix = "RAVELIO_BACKEND=" + backend_;
    if (!handle_) {
      error = prefix + " needs " + library_ + " (Debian package " + package_ +
              "), which cannot be loaded: " + loadError_ + ".";
      return false;
    }
    if (!missing_.empty()) {
      error = prefix + ": the " + library_ + " loaded as " + soname_ + " lacks " + missing_ + ".";
      return false;
    }
    return true;
  }

  // Leaves the library loaded for the rest of the run: what the backend opened through it (a
  // port, a board) stays open until the process ends.
  void KeepLoaded() { handle_ = nullptr; }

 private:
  std::string soname_, backend_, library_, package_;
  void* handle_ = nullptr;
  std::string loadError_;
  std::string missing_;
};

}  // namespace ravelio
