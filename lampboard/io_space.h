// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O space the board watches, as the board's logic sees it; tests put an in-memory space in
// its place.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "ravelio/sim_space.h"

namespace lampboard {

class IoSpace {
 public:
  virtual ~IoSpace() = default;
  // The byte at the port as it is now.
  virtual uint8_t Read(uint16_t port) = 0;
  // Puts the byte at the port before returning.
  virtual void Write(uint16_t port, uint8_t value) = 0;
  // Where the space lives, for the user.
  virtual QString Where() const = 0;
};

// The simulated I/O space that Ravelio.DLL's sim backend maps.
class SharedIoSpace final : public IoSpace {
 public:
  explicit SharedIoSpace(ravelio::SimIoSpace space) : space_(std::move(space)) {}
  uint8_t Read(uint16_t port) override { return space_.Read(port); }
  void Write(uint16_t port, uint8_t value) override { space_.Write(port, value); }
  QString Where() const override { return QString::fromStdString(space_.Path()); }

 private:
  ravelio::SimIoSpace space_;
};

// Opens the shared space at path (SimIoSpace::DefaultPath() unless given); nullptr and a message
// for the user in error when it cannot be opened.
std::unique_ptr<IoSpace> OpenSharedIoSpace(QString& error, const QString& path = {});

}  // namespace lampboard
