// The exported routines of Ravelio.DLL over the backend RAVELIO_BACKEND chooses.
#include "ravelio/ravelio.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "ravelio/backend.h"

#define RAVELIO_EXPORT __attribute__((visibility("default")))

namespace {

// Stands in when the chosen backend cannot serve: writes do nothing, reads give 0.
class Unplugged final : public ravelio::Backend {
 public:
  uint16_t In(uint16_t) override { return 0; }
  void Out(uint16_t, uint8_t) override {}
};

struct Choice {
  std::unique_ptr<ravelio::Backend> backend;
  std::string error;  // empty while the backend serves
};

const Choice& MakeChoice() {
  // Chosen once, at the first call of any routine; the static's guard makes that thread-safe.
  static const Choice choice = [] {
    Choice made;
    made.backend = ravelio::MakeBackendFromEnvironment(made.error);
    if (!made.backend) {
      if (made.error.empty()) made.error = "the chosen backend cannot serve.";
      std::fprintf(stderr, "Ravelio.DLL runs unplugged: %s\n", made.error.c_str());
      made.backend = std::make_unique<Unplugged>();
    }
    return made;
  }();
  return choice;
}

// Stands in until the first call: it makes the choice, then hands the call on. Every call thus
// goes through current without a test, and after the first it reaches the chosen backend.
class Chooser final : public ravelio::Backend {
 public:
  uint16_t In(uint16_t port) override { return Chosen()->In(port); }
  void Out(uint16_t port, uint8_t value) override { Chosen()->Out(port, value); }
  static ravelio::Backend* Chosen();
};

Chooser chooser;
std::atomic<ravelio::Backend*> current{&chooser};

ravelio::Backend* Chooser::Chosen() {
  ravelio::Backend* backend = MakeChoice().backend.get();
  current.store(backend, std::memory_order_release);
  return backend;
}

inline ravelio::Backend* Current() {
  return current.load(std::memory_order_acquire);
}

}  // namespace

extern "C" {

RAVELIO_EXPORT int16_t InpB(int16_t port) {
  return Current()->In(static_cast<uint16_t>(port));
}

RAVELIO_EXPORT void OutB(int16_t port, int16_t value) {
  Current()->Out(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
}

RAVELIO_EXPORT void CHRVAL1(const char* text, int16_t* first, int16_t count) {
  Chooser::Chosen();
  for (int16_t k = 0; k < count; ++k) first[k] = static_cast<unsigned char>(text[k]);
}

RAVELIO_EXPORT const char* RavelioStatus(void) {
  Chooser::Chosen();
  const Choice& choice = MakeChoice();
  return choice.error.empty() ? nullptr : choice.error.c_str();
}

}  // extern "C"
