// The exported routines of Ravelio.DLL over the backend RAVELIO_BACKEND chooses.
#include "ravelio/ravelio.h"

#include <cstdio>
#include <memory>
#include <string>

#include "ravelio/backend.h"

#define RAVELIO_EXPORT __attribute__((visibility("default")))

namespace {

struct Choice {
  std::unique_ptr<ravelio::Backend> backend;  // nullptr: unplugged
  std::string error;
};

Choice MakeChoice() {
  Choice choice;
  choice.backend = ravelio::MakeBackendFromEnvironment(choice.error);
  if (!choice.backend) {
    if (choice.error.empty()) choice.error = "Ravelio.DLL: the chosen backend cannot serve.";
    std::fprintf(stderr, "Ravelio.DLL runs unplugged: %s\n", choice.error.c_str());
  }
  return choice;
}

// Chosen once, at the first call of any routine; the static's guard makes that thread-safe.
const Choice& Chosen() {
  static const Choice choice = MakeChoice();
  return choice;
}

}  // namespace

extern "C" {

RAVELIO_EXPORT int16_t InpB(int16_t port) {
  ravelio::Backend* backend = Chosen().backend.get();
  if (!backend) [[unlikely]]
    return 0;
  return backend->In(static_cast<uint16_t>(port));
}

RAVELIO_EXPORT void OutB(int16_t port, int16_t value) {
  ravelio::Backend* backend = Chosen().backend.get();
  if (!backend) [[unlikely]]
    return;
  backend->Out(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
}

RAVELIO_EXPORT void CHRVAL1(const char* text, int16_t* first, int16_t count) {
  Chosen();
  for (int16_t k = 0; k < count; ++k) first[k] = static_cast<unsigned char>(text[k]);
}

RAVELIO_EXPORT const char* RavelioStatus(void) {
  const Choice& choice = Chosen();
  return choice.backend ? nullptr : choice.error.c_str();
}

}  // extern "C"
