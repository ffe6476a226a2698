// What the port probe window does, apart from its widgets: the address menu, the timed reads and
// writes and the texts its boxes show.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "common/ports.h"
#include "platform/clock.h"
#include "platform/desktop.h"

class DioDemoLogic {
 public:
  // The addresses of the menu items IOAdr(0) to IOAdr(3).
  static constexpr std::array<int16_t, 4> kAddresses = {0x1D0, 0x2D0, 0x40, 0x378};
  // How many accesses one action times.
  static constexpr int kAccesses = 10000;
  // SEL indices.
  static constexpr int kWrite = 1;
  static constexpr int kRead = 2;

  DioDemoLogic(Ports& ports, platform::Desktop& desktop, platform::TickClock& clock);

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

  // The texts of Text2(0), Text2(1) and Text1(0). The window copies user edits in and shows what
  // the handlers leave.
  std::array<QString, 2> text2;
  QString text1 = QStringLiteral("Text1");

  // The question OUT asks for the given address.
  static QString WriteQuestion(int16_t port);
  // The mean time of one access for two tick readings 10000 accesses apart.
  static QString TimeText(int32_t t0, int32_t t1);
  // The byte OUT writes for the text of Text2(1).
  static int16_t WriteValue(const QString& text);

 private:
  void Read();
  void Write();

  Ports& ports_;
  platform::Desktop& desktop_;
  platform::TickClock& clock_;
  int16_t portAddress_ = 0;
  int checkedItem_ = -1;
};
