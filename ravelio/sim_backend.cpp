// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated I/O space as a backend: its mapped bytes are the ports.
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
  void TellNews() override { SimIoSpace::TellMended(); }
  bool NewsPending() const override { return SimIoSpace::MendedUntold(); }

 private:
  SimIoSpace space_;
};

}  // namespace

std::unique_ptr<Backend> MakeSimBackend(const Host& host, std::string& error) {
  // A file cut short while mapped is mended inside the fault handler, which can only mark the
  // mapped bytes as in doubt; the message follows at the next call that goes the long way.
  SimIoSpace::SetNotice(host.tell);
  SimIoSpace::SetMendedHook(host.mappedBytesInDoubt);
  std::string path = SimIoSpace::DefaultPath(error);
  if (path.empty()) return nullptr;
  std::optional<SimIoSpace> space = SimIoSpace::Open(path, error);
  if (!space) return nullptr;
  return std::make_unique<SimBackend>(std::move(*space));
}

}  // namespace ravelio
