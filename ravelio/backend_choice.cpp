#include <cstdlib>
#include <string_view>

#include "ravelio/backend.h"

namespace ravelio {

std::unique_ptr<Backend> MakeBackendFromEnvironment(std::string& error) {
  const char* chosen = std::getenv("RAVELIO_BACKEND");
  const std::string_view name = chosen && *chosen ? chosen : "sim";
  // Only an explicit choice reaches hardware; the simulated space needs no rights and no device.
  if (name == "sim") return MakeSimBackend(error);
  if (name == "parport") return MakeParportBackend(error);
  if (name == "ioport") return MakeIoportBackend(error);
  error = "RAVELIO_BACKEND=" + std::string(name) +
          " is not a backend of Ravelio.DLL; the valid values are sim (the default), parport and "
          "ioport.";
  return nullptr;
}

}  // namespace ravelio
