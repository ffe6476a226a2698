// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <string>

#include "ravelio/backend.h"

namespace ravelio {

namespace {

// Messages for the user take two lines: what went wrong in the programs' own words, then the
// detail (paths, the system's reason) for whoever mends it.
std::string ForTheUser(std::string_view summary, std::string_view detail) {
  return std::string(summary) + "\n" + std::string(detail);
}

std::string ValidNames(std::span<const BackendRow> rows) {
  std::string names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) names += i + 1 == rows.size() ? " and " : ", ";
    names += rows[i].name;
    if (i == 0) names += " (the default)";
  }
  return names;
}

}  // namespace

std::unique_ptr<Backend> MakeBackend(std::span<const BackendRow> rows, std::string_view name,
                                     const Host& host, std::string& error) {
  if (rows.empty()) {
    error = ForTheUser("ポートの使い方の指定が正しくありません。",
                       "This Ravelio.DLL was built without any backend.");
    return nullptr;
  }
  if (name.empty()) name = rows.front().name;
  for (const BackendRow& row : rows) {
    if (row.name != name) continue;
    // Only an explicit choice reaches hardware; the default needs no rights and no device.
    if (!row.make) {
      error = ForTheUser(row.summary, "RAVELIO_BACKEND=" + std::string(name) + ": " +
                                          std::string(row.absent) + ".");
      return nullptr;
    }
    std::string detail;
    std::unique_ptr<Backend> backend = row.make(host, detail);
    if (!backend)
      error = ForTheUser(row.summary, detail.empty() ? "The backend cannot serve." : detail);
    return backend;
  }
  error = ForTheUser("ポートの使い方の指定が正しくありません。",
                     "RAVELIO_BACKEND=" + std::string(name) +
                         " is not a backend of Ravelio.DLL; the valid values are " +
                         ValidNames(rows) + ".");
  return nullptr;
}

std::unique_ptr<Backend> MakeBackendFromEnvironment(const Host& host, std::string& error) {
  // Not secure_getenv: a copy that gave up its right at start still chooses its built-in backend.
  const char* chosen = std::getenv("RAVELIO_BACKEND");
  return MakeBackend(BackendRows(), chosen ? chosen : "", host, error);
}

}  // namespace ravelio
