// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <string_view>

#include "ravelio/backend.h"

namespace ravelio {

namespace {

// Messages for the user take two lines: what went wrong in the programs' own words, then the
// detail (paths, the system's reason) for whoever mends it.
std::string ForTheUser(std::string_view summary, const std::string& detail) {
  return std::string(summary) + "\n" + detail;
}

}  // namespace

std::unique_ptr<Backend> MakeBackendFromEnvironment(std::string& error) {
  const char* chosen = std::getenv("RAVELIO_BACKEND");
  const std::string_view name = chosen && *chosen ? chosen : "sim";
  std::unique_ptr<Backend> backend;
  std::string detail;
  std::string_view summary;
  // Only an explicit choice reaches hardware; the simulated space needs no rights and no device.
  if (name == "sim") {
    backend = MakeSimBackend(detail);
    summary = "模擬ポートのファイルを使えません。";
  } else if (name == "parport") {
    backend = MakeParportBackend(detail);
    summary = "プリンタポートを使えません。";
  } else if (name == "ioport") {
    backend = MakeIoportBackend(detail);
    summary = "I/O ポートを使えません。";
  } else {
    detail = "RAVELIO_BACKEND=" + std::string(name) +
             " is not a backend of Ravelio.DLL; the valid values are sim (the default), parport "
             "and ioport.";
    summary = "ポートの使い方の指定が正しくありません。";
  }
  if (!backend) error = ForTheUser(summary, detail.empty() ? "The backend cannot serve." : detail);
  return backend;
}

}  // namespace ravelio
