// SPDX-License-Identifier: GPL-3.0-or-later
// The GPIO backend's seam: the system calls it makes on the kernel's GPIO character devices
// (uAPI v2 of <linux/gpio.h>), so that tests can put a fake chip in their place.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "ravelio/backend.h"

namespace ravelio {

struct GpioCalls {
  // The chips' device files, /dev/gpiochip0 first.
  std::vector<std::string> (*chipPaths)();
  int (*open)(const char* path, int flags);  // a descriptor, or -1 and errno
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* argument);  // 0, or -1 and errno
  int (*stat)(const char* path, struct stat* status);           // 0, or -1 and errno
};

const GpioCalls& SystemGpioCalls();

// The settings as the environment gives them; nullptr or empty for the default.
struct GpioSettings {
  const char* chip = nullptr;         // RAVELIO_GPIO_CHIP: a path, a name or a label
  const char* data = nullptr;         // RAVELIO_GPIO_DATA: eight offsets or names, bit 0 first
  const char* startSwitch = nullptr;  // RAVELIO_GPIO_SWITCH: one offset or name
};

// The consumer label of the backend's lines, which gpioinfo shows.
inline constexpr const char* kGpioConsumer = "Ravelio.DLL";

// Requests the eight data lines as outputs and the switch line as an input (pull-up,
// active-low) in one request; nullptr and error when the settings, the chip or the lines refuse.
std::unique_ptr<Backend> MakeGpioBackend(const GpioCalls& calls, const GpioSettings& settings,
                                         const Host& host, std::string& error);

}  // namespace ravelio
