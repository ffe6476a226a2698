// SPDX-License-Identifier: GPL-3.0-or-later
#include "lampboard/io_space.h"

namespace lampboard {

// Falls back to the simulator's default path when none is given, then moves the opened space into
// a SharedIoSpace; error is written only on failure, with nullptr returned.
std::unique_ptr<IoSpace> OpenSharedIoSpace(QString& error, const QString& path) {
  const std::string where =
      path.isEmpty() ? ravelio::SimIoSpace::DefaultPath() : path.toStdString();
  std::string why;
  auto space = ravelio::SimIoSpace::Open(where, why);
  if (!space) {
    error = QString::fromStdString(why);
    return nullptr;
  }
  return std::make_unique<SharedIoSpace>(std::move(*space));
}

}  // namespace lampboard
