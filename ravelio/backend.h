// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between Ravelio.DLL's exported routines and the ways it reaches ports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ravelio {

class Backend {
 public:
  virtual ~Backend() = default;
  // The byte at the port, 0 to 255; never fails once the backend was made.
  virtual uint16_t In(uint16_t port) = 0;
  // Puts value on the port before returning; never fails once the backend was made.
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // The mapped bytes that stand for the ports, when the backend is no more than that: callers
  // may then read and write them directly. nullptr otherwise, or once they stopped standing in.
  virtual volatile uint8_t* MappedBytes() { return nullptr; }
};

// Each maker returns nullptr and sets error to a message for the user when it cannot serve.
std::unique_ptr<Backend> MakeSimBackend(std::string& error);
std::unique_ptr<Backend> MakeParportBackend(std::string& error);
std::unique_ptr<Backend> MakeIoportBackend(std::string& error);

// The backend RAVELIO_BACKEND names ("sim" when unset); nullptr and error when it cannot serve.
// The error has two lines: a short one in Japanese for the user, then the detail in English.
std::unique_ptr<Backend> MakeBackendFromEnvironment(std::string& error);

}  // namespace ravelio
