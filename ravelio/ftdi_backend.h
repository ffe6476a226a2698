// SPDX-License-Identifier: GPL-3.0-or-later
// The USB board backend's seam: the calls it makes into libftdi1 and the libusb beneath it, and
// the few questions it asks the system, so that tests can put a fake board in their place and
// drive every path without USB.
#pragma once

#include <ftdi.h>
#include <libusb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ravelio/backend.h"
#include "ravelio/ftdi_setting.h"
#include "ravelio/system_probes.h"

namespace ravelio {

struct FtdiCalls {
  // libftdi1.
  ftdi_context* (*newContext)();  // nullptr when libusb cannot start
  void (*freeContext)(ftdi_context* ftdi);
  int (*setInterface)(ftdi_context* ftdi, ftdi_interface channel);
  // Opens the channel that setInterface chose; sets ftdi->type from the device. Below 0 fails.
  int (*openDevice)(ftdi_context* ftdi, libusb_device* device);
  int (*close)(ftdi_context* ftdi);
  int (*setBitmode)(ftdi_context* ftdi, unsigned char outputs, unsigned char mode);
  int (*readPins)(ftdi_context* ftdi, unsigned char* pins);
  // The count of bytes written, or below 0.
  int (*writeData)(ftdi_context* ftdi, const unsigned char* data, int size);
  // The device's strings; opens it for the time it takes when it is not open. Below 0 fails.
  int (*getStrings)(ftdi_context* ftdi, libusb_device* device, char* manufacturer,
                    int manufacturerSize, char* description, int descriptionSize, char* serial,
                    int serialSize);
  const char* (*errorString)(ftdi_context* ftdi);
  // libusb-1.0, for the list of devices.
  ssize_t (*getDeviceList)(libusb_context* context, libusb_device*** list);
  void (*freeDeviceList)(libusb_device** list, int unrefDevices);
  int (*getDeviceDescriptor)(libusb_device* device, libusb_device_descriptor* descriptor);
  uint8_t (*getBusNumber)(libusb_device* device);
  uint8_t (*getDeviceAddress)(libusb_device* device);
  // The system. The kernel driver bound to the device's interface, empty for none ("usbfs" while
  // a program holds it).
  std::string (*kernelDriver)(int bus, int address, int interfaceNumber);
  // The other programs that hold the device node open, none where none is seen.
  std::vector<Holder> (*nodeHolders)(const std::string& node);
  // Why this process may not open the node for reading and writing; nullopt when it may.
  std::optional<Refusal> (*nodeRefusal)(const std::string& node);
  // The USB port path of the device at bus/address ("1-1.2"), empty where it is not known.
  std::string (*portPath)(int bus, int address);
  // The device number of the device plugged in at a port path now, 0 for none.
  int (*deviceAtPort)(const std::string& port);
  // Milliseconds of a clock that only moves forward.
  int64_t (*nowMs)();
};

// The calls of the libftdi1 found under soname (and of the libusb it brings), loaded now and
// never closed; nullptr and a message in error when one cannot be found.
std::unique_ptr<const FtdiCalls> LoadFtdiCalls(const char* soname, std::string& error);
// The system's libftdi1 ("libftdi1.so.2"), loaded at the first call.
const FtdiCalls* SystemFtdiCalls(std::string& error);

// Opens the board that setting (RAVELIO_FTDI's text) names; nullptr and error when it cannot.
// Later news (the board unplugged) goes through host.tell.
std::unique_ptr<Backend> MakeFtdiBackend(const FtdiCalls& calls, const Host& host,
                                         std::string_view setting, std::string& error);

}  // namespace ravelio
