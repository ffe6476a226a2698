// SPDX-License-Identifier: GPL-3.0-or-later
#include <utility>

#include "ravelio/backend.h"
#include "ravelio/sim_space.h"

namespace ravelio {

namespace {

class SimBackend final : public Backend {
 public:
  explicit SimBackend(SimIoSpace space) : space_(std::move(space)) {}
  uint16_t In(uint16_t port) override { return space_.Read(port); }
  void Out(uint16_t port, uint8_t value) override { space_.Write(port, value); }
  // Zero pages of this process alone no longer stand for the shared ports.
  volatile uint8_t* MappedBytes() override { return space_.Detached() ? nullptr : space_.Bytes(); }

 private:
  SimIoSpace space_;
};

}  // namespace

std::unique_ptr<Backend> MakeSimBackend(std::string& error) {
  std::string path = SimIoSpace::DefaultPath(error);
  if (path.empty()) return nullptr;
  std::optional<SimIoSpace> space = SimIoSpace::Open(path, error);
  if (!space) return nullptr;
  return std::make_unique<SimBackend>(std::move(*space));
}

}  // namespace ravelio
