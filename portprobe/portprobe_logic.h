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
  enum Box { kText2_0, kText2_1, kText1_0 };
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
  // SEL indices.
  static constexpr int kWrite = 1;
  static constexpr int kRead = 2;

  DIODemoLogic(DIODemoBoxes& boxes, Ports& ports, platform::Desktop& desktop,
               platform::TickClock& clock);

  // Window load: the boxes' first texts and address choice 0.
  void Load();
  // Click of IOAdr(index).
  void ChooseAddress(int index);
  // Click of SEL(index): 2 reads, 1 writes after asking.
  void Select(int index);
  // Click of Command1.
  void End();

  int16_t PortAddress() const { return portAddress_; }
  // The menu item that carries the check mark, -1 for none.
  int CheckedItem() const { return checkedItem_; }

  // The question OUT asks for the given address.
  static QString WriteQuestion(int16_t port);
  // The mean time of one access for two tick readings 10000 accesses apart.
  static QString TimeText(int32_t t0, int32_t t1);
  // The byte OUT writes for the text of Text2(1).
  static int16_t WriteValue(const QString& text);

 private:
  void Read();
  void Write();

  DIODemoBoxes& boxes_;
  Ports& ports_;
  platform::Desktop& desktop_;
  platform::TickClock& clock_;
  int16_t portAddress_ = 0;
  int checkedItem_ = -1;
};

}  // namespace portprobe
