// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's FTDI chip: answers, through a FunctionFS gadget, the endpoints and vendor requests of
// the chip model (ftdi_chip_model.h), so that libftdi on the same machine opens it through usbfs
// as it would open a real board.
// Usage: lab_ftdi_chip SHAPE FFS_DIR STATE_DIR
//   SHAPE      ft2232h, ft2232c or ft232r; the gadget's ids must be the same (guest_ftdi.sh)
//   FFS_DIR    where the gadget's FunctionFS is mounted
//   STATE_DIR  the chip's side for the checks, one file each, channels a and b:
//     ready            made once the endpoints are open: the gadget may be bound
//     endpoints        the endpoint addresses the host sees, once enabled ("81 02 83 04")
//     pins-a           every pin state that a byte written in bit-bang mode left, one byte each
//     writes-a         the size of every OUT transfer, one a line
//     mode-a           the outputs and the bit mode, in hex ("ff 01")
//     inputs-b         read at every pin read: what drives the input pins, in hex (default ff)
//     log              every control request
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lab/ftdi_chip_model.h"

namespace {

const char* ChannelLetter(int channel) {
  static const char* const kLetters[] = {"a", "b", "c", "d"};
  return kLetters[channel];
}

class ChipServer {
 public:
  ChipServer(const lab::ChipShape& shape, std::string ffs, std::string state)
      : shape_(shape), chip_(shape.channels), ffs_(std::move(ffs)), state_(std::move(state)) {}

  int Run() {
    ep0_ = open((ffs_ + "/ep0").c_str(), O_RDWR);
    if (ep0_ < 0) return Fail("cannot open " + ffs_ + "/ep0");
    if (!WriteDescriptors()) return Fail("FunctionFS refused the descriptors");
    // Endpoint files ep1, ep2, ... follow the descriptors' order: each channel's IN, then OUT.
    for (int c = 0; c < shape_.channels; ++c) {
      for (int k = 1; k <= 2; ++k) {
        const std::string path = ffs_ + "/ep" + std::to_string(2 * c + k);
        const int fd = open(path.c_str(), O_RDWR);
        if (fd < 0) return Fail("cannot open " + path);
        endpoints_.push_back(fd);
      }
      pins_.push_back(OpenAppend("pins-" + std::string(ChannelLetter(c))));
      writes_.push_back(OpenAppend("writes-" + std::string(ChannelLetter(c))));
      Store("mode-" + std::string(ChannelLetter(c)), "00 00\n");
    }
    log_ = OpenAppend("log");
    Store("ready", std::string(shape_.name) + "\n");
    for (int c = 0; c < shape_.channels; ++c) {
      std::thread([this, c] { ServeOut(c); }).detach();
      std::thread([this, c] { ServeIn(c); }).detach();
    }
    return ServeControl();
  }

 private:
  static int Fail(const std::string& what) {
    std::fprintf(stderr, "lab_ftdi_chip: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
  }

  int OpenAppend(const std::string& name) const {
    return open((state_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
  }

  // Whole files change in one step, so that a reader never sees half of one.
  void Store(const std::string& name, const std::string& text) const {
    const std::string path = state_ + "/" + name;
    const std::string scratch = path + ".new";
    const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written) rename(scratch.c_str(), path.c_str());
  }

  uint8_t ReadInputs(int channel) const {
    const std::string path = state_ + "/inputs-" + ChannelLetter(channel);
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return 0xFF;
    unsigned value = 0xFF;
    if (std::fscanf(file, "%x", &value) != 1) value = 0xFF;
    std::fclose(file);
    return static_cast<uint8_t>(value);
  }

  bool WriteDescriptors() {
    std::vector<uint8_t> blob;
    const auto put32 = [&blob](uint32_t v) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const int count = shape_.channels * 3;  // an interface and two endpoints each
    put32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    put32(0);  // the length, below
    // Vendor requests go to the device, not to an interface: they reach this program only
    // with FUNCTIONFS_ALL_CTRL_RECIP.
    put32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_ALL_CTRL_RECIP);
    put32(static_cast<uint32_t>(count));
    put32(static_cast<uint32_t>(count));
    for (const uint16_t packet : {64, 512}) {
      for (int c = 0; c < shape_.channels; ++c) {
        const uint8_t interface[] = {USB_DT_INTERFACE_SIZE,
                                     USB_DT_INTERFACE,
                                     static_cast<uint8_t>(c),
                                     0,
                                     2,
                                     USB_CLASS_VENDOR_SPEC,
                                     0xFF,
                                     0xFF,
                                     0};
        blob.insert(blob.end(), interface, interface + sizeof interface);
        // Channel A at 0x81 and 0x02, B at 0x83 and 0x04: where libftdi looks for them.
        const uint8_t in = static_cast<uint8_t>(USB_DIR_IN | (2 * c + 1));
        const uint8_t out = static_cast<uint8_t>(2 * c + 2);
        for (const uint8_t address : {in, out}) {
          const uint8_t endpoint[] = {USB_DT_ENDPOINT_SIZE,
                                      USB_DT_ENDPOINT,
                                      address,
                                      USB_ENDPOINT_XFER_BULK,
                                      static_cast<uint8_t>(packet & 0xFF),
                                      static_cast<uint8_t>(packet >> 8),
                                      0};
          blob.insert(blob.end(), endpoint, endpoint + sizeof endpoint);
        }
      }
    }
    const auto length = static_cast<uint32_t>(blob.size());
    std::memcpy(&blob[4], &length, 4);
    if (write(ep0_, blob.data(), blob.size()) != static_cast<ssize_t>(blob.size())) return false;
    const uint32_t strings[] = {FUNCTIONFS_STRINGS_MAGIC, 16, 0, 0};
    return write(ep0_, strings, sizeof strings) == static_cast<ssize_t>(sizeof strings);
  }

  // The host's bytes to the channel; each transfer is one OUT request of the host.
  void ServeOut(int c) {
    std::vector<uint8_t> buffer(4096);
    for (;;) {
      const ssize_t got =
          read(endpoints_[static_cast<size_t>(2 * c + 1)], buffer.data(), buffer.size());
      if (got < 0) {
        usleep(10000);  // not enabled (unbound, or not yet bound)
        continue;
      }
      std::vector<uint8_t> states;
      {
        std::lock_guard<std::mutex> hold(lock_);
        states = chip_.Received(c, buffer.data(), static_cast<size_t>(got));
      }
      // The sizes first: a check that sees the pins sees their transfers too.
      const std::string line = std::to_string(got) + "\n";
      (void)!write(writes_[static_cast<size_t>(c)], line.data(), line.size());
      if (!states.empty()) {
        (void)!write(pins_[static_cast<size_t>(c)], states.data(), states.size());
      }
    }
  }

  // Every IN packet starts with the two status bytes; the host reads them when it polls.
  void ServeIn(int c) {
    for (;;) {
      std::vector<uint8_t> packet;
      {
        std::lock_guard<std::mutex> hold(lock_);
        packet = chip_.NextInPacket(c);
      }
      if (write(endpoints_[static_cast<size_t>(2 * c)], packet.data(), packet.size()) < 0) {
        usleep(10000);
      }
    }
  }

  void NoteEndpoints() {
    std::string text;
    for (const int fd : endpoints_) {
      // The descriptor of the speed in use, with the address the controller gave.
      usb_endpoint_descriptor descriptor{};
      const bool known = ioctl(fd, FUNCTIONFS_ENDPOINT_DESC, &descriptor) >= 0;
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02x", known ? descriptor.bEndpointAddress : 0);
      text += (text.empty() ? "" : " ") + std::string(hex);
    }
    Store("endpoints", text + "\n");
  }

  void Answer(const usb_ctrlrequest& setup) {
    const lab::ControlRequest request{
        setup.bRequestType, setup.bRequest, static_cast<uint16_t>(setup.wValue),
        static_cast<uint16_t>(setup.wIndex), static_cast<uint16_t>(setup.wLength)};
    const bool in = (request.requestType & USB_DIR_IN) != 0;
    const int channel = (request.index & 0xFF) <= 1 ? 0 : (request.index & 0xFF) - 1;
    lab::ControlAnswer answer;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (in && request.request == 0x0C) chip_.DriveInputs(channel, ReadInputs(channel));
      answer = chip_.Control(request);
      if (!answer.stall && !in && request.request == 0x0B && channel < chip_.Channels()) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x %02x\n", chip_.Outputs(channel),
                      chip_.Mode(channel));
        Store(std::string("mode-") + ChannelLetter(channel), text);
      }
    }
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%02x %02x %04x %04x %u%s\n",
                                request.requestType, request.request, request.value, request.index,
                                request.length, answer.stall ? " stall" : "");
    (void)!write(log_, line, static_cast<size_t>(n));
    // FunctionFS stalls an IN request on a read and an OUT request on a write.
    if (answer.stall) {
      if (in) {
        (void)!read(ep0_, nullptr, 0);
      } else {
        (void)!write(ep0_, nullptr, 0);
      }
      return;
    }
    if (in) {
      (void)!write(ep0_, answer.data.data(), answer.data.size());
    } else {
      std::vector<uint8_t> data(request.length);
      (void)!read(ep0_, data.data(), data.size());
    }
  }

  int ServeControl() {
    for (;;) {
      // Waits in poll, not in read: a read of ep0 holds FunctionFS's lock while it waits, and
      // kernels that take that lock to unbind the gadget (Debian's 6.1.0-50) would never
      // finish an unbind, the lab's unplug.
      pollfd ready{ep0_, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return Fail("waiting for the events of ep0");
      }
      usb_functionfs_event events[4];
      const ssize_t got = read(ep0_, events, sizeof events);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Fail("reading the events of ep0");
      }
      for (size_t i = 0; i < static_cast<size_t>(got) / sizeof events[0]; ++i) {
        switch (events[i].type) {
          case FUNCTIONFS_ENABLE:
            NoteEndpoints();
            break;
          case FUNCTIONFS_SETUP:
            Answer(events[i].u.setup);
            break;
          default:
            break;
        }
      }
    }
  }

  const lab::ChipShape& shape_;
  lab::FtdiChip chip_;
  const std::string ffs_;
  const std::string state_;
  std::mutex lock_;
  int ep0_ = -1;
  int log_ = -1;
  std::vector<int> endpoints_;  // channel A's IN and OUT, then B's
  std::vector<int> pins_;
  std::vector<int> writes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lab_ftdi_chip ft2232h|ft2232c|ft232r FFS_DIR STATE_DIR\n");
    return 2;
  }
  const lab::ChipShape* shape = lab::FindChipShape(argv[1]);
  if (!shape) {
    std::fprintf(stderr, "lab_ftdi_chip: no chip shape %s\n", argv[1]);
    return 2;
  }
  ChipServer server(*shape, argv[2], argv[3]);
  return server.Run();
}
