// SPDX-License-Identifier: GPL-3.0-or-later
// What the port probe window does, apart from its widgets: the address menu, the timed reads and
// writes and the texts they leave in the boxes.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "common/ports.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace portprobe {

// The window's text boxes as the handlers see them: read when a handler runs, so that a text put
// there in any way counts, and written at once.
class DIODemoBoxes {
 public:
  // By what they hold: the last byte read, the value to write and the time of one access.
  enum class Box { kByteRead, kValueToWrite, kAccessTime };
  virtual ~DIODemoBoxes() = default;
  virtual QString Text(Box box) const = 0;
  virtual void SetText(Box box, const QString& text) = 0;
};

class DIODemoLogic {
 public:
  // The addresses of the menu items IOAdr(0) to IOAdr(3).
  static constexpr std::array<int16_t, 4> kAddresses = {0x1D0, 0x2D0, 0x40, 0x378};
  // How many accesses one action times.
  static constexpr int kAccesses = 10000;

  DIODemoLogic(DIODemoBoxes& boxes, Ports& ports, platform::Desktop& desktop,
               platform::TickClock& clock);

  // Window load: the boxes' first texts and address choice 0.
  void Load();
  // The address of menu item `index` becomes the port.
  void ChooseAddress(int index);
  // Reads the port kAccesses times and shows the last byte and the time of one read.
  void ReadPort();
  // After the user agreed to it, writes the value of its box kAccesses times to the port and
  // shows the time of one write.
  void WritePort();
  void EndProgram();

  int16_t PortAddress() const { return portAddress_; }
  // The menu item that carries the check mark, -1 for none.
  int CheckedItem() const { return checkedItem_; }

  // The question OUT asks for the given address.
  static QString WriteQuestion(int16_t port);
  // The mean time of one access for two tick readings 10000 accesses apart.
  static QString TimeText(int32_t t0, int32_t t1);
  // The byte WritePort writes for the text of its box.
  static int16_t WriteValue(const QString& text);

 private:
  DIODemoBoxes& boxes_;
  Ports& ports_;
  platform::Desktop& desktop_;
  platform::TickClock& clock_;
  int16_t portAddress_ = 0;
  int checkedItem_ = -1;
};

}  // namespace portprobe
