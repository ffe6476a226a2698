// The contract between Ravelio.DLL's exported routines and the ways it reaches ports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ravelio {

class Backend {
 public:
  virtual ~Backend() = default;
  // The byte at the port, 0 to 255; never fails once the backend was made. 16 bits wide, as InpB
  // gives it, so that InpB can hand the result on with a jump instead of a call.
  virtual uint16_t In(uint16_t port) = 0;
  // Puts value on the port before returning; never fails once the backend was made.
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Each maker returns nullptr and sets error to a message for the user when it cannot serve.
std::unique_ptr<Backend> MakeSimBackend(std::string& error);
std::unique_ptr<Backend> MakeParportBackend(std::string& error);
std::unique_ptr<Backend> MakeIoportBackend(std::string& error);

// The backend RAVELIO_BACKEND names ("sim" when unset); nullptr and error when it cannot serve.
std::unique_ptr<Backend> MakeBackendFromEnvironment(std::string& error);

}  // namespace ravelio
