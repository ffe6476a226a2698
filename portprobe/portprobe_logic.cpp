// SPDX-License-Identifier: GPL-3.0-or-later
#include "portprobe/portprobe_logic.h"

#include "common/numbers.h"

namespace portprobe {

DIODemoLogic::DIODemoLogic(DIODemoBoxes& boxes, Ports& ports, platform::Desktop& desktop,
                           platform::TickClock& clock)
    : boxes_(boxes), ports_(ports), desktop_(desktop), clock_(clock) {}

// The time box is not set here, so it keeps the text its widget was made with until the first
// action.
void DIODemoLogic::Load() {
  boxes_.SetText(DIODemoBoxes::Box::kByteRead, QStringLiteral("10"));
  boxes_.SetText(DIODemoBoxes::Box::kValueToWrite, QStringLiteral("20"));
  ChooseAddress(0);
}

void DIODemoLogic::ChooseAddress(int index) {
  // An index outside the table leaves both the mark and the address as they were, so the two stay
  // a matching pair.
  if (index < 0 || index >= static_cast<int>(kAddresses.size())) return;
  checkedItem_ = index;
  portAddress_ = kAddresses[static_cast<size_t>(index)];
}

void DIODemoLogic::EndProgram() {
  desktop_.EndProgram();
}

QString DIODemoLogic::WriteQuestion(int16_t port) {
  return QStringLiteral("IOﾎﾟｰﾄｱﾄﾞﾚｽは 0x") + HexText(port) +
         QStringLiteral("です。間違いはありませんか。ﾎﾟｰﾄに出力してよろしいですか？");
}

QString DIODemoLogic::TimeText(int32_t t0, int32_t t1) {
  // Taken as doubles, so a reading across the counter's wrap gives a negative figure, not a fault.
  const double elapsed = static_cast<double>(t1) - static_cast<double>(t0);
  // Ticks are milliseconds: 156 of them over 10000 accesses are 156 / 10 = 15.6 microseconds each.
  // The divisor 10 holds only while kAccesses is 10000.
  return PlainNumber(elapsed / 10) + QStringLiteral(" uS");
}

int16_t DIODemoLogic::WriteValue(const QString& text) {
  const double number = LenientNumber(text);
  // A number beyond 16 bits is held to the byte range like any other.
  const int32_t rounded = RoundToInt16(number).value_or(number > 0 ? 255 : 0);
  if (rounded < 0) return 0;
  if (rounded > 255) return 255;
  return static_cast<int16_t>(rounded);
}

void DIODemoLogic::ReadPort() {
  boxes_.SetText(DIODemoBoxes::Box::kByteRead, QStringLiteral("0"));
  const int16_t port = portAddress_;
  const int32_t t0 = clock_.Ticks();
  int16_t last = 0;
  // Only the loop lies between the two clock readings; the box texts are written outside them so
  // that they add nothing to the time.
  for (int i = 0; i < kAccesses; ++i) last = ports_.InpB(port);
  const int32_t t1 = clock_.Ticks();
  boxes_.SetText(DIODemoBoxes::Box::kAccessTime, TimeText(t0, t1));
  boxes_.SetText(DIODemoBoxes::Box::kByteRead, HexText(last));
}

void DIODemoLogic::WritePort() {
  // A refusal returns before the value box, the clock or the port is touched.
  if (!desktop_.Ask(WriteQuestion(portAddress_))) {
    boxes_.SetText(DIODemoBoxes::Box::kAccessTime, QStringLiteral("0"));
    return;
  }
  const int16_t value = WriteValue(boxes_.Text(DIODemoBoxes::Box::kValueToWrite));
  const int16_t port = portAddress_;
  const int32_t t0 = clock_.Ticks();
  for (int i = 0; i < kAccesses; ++i) ports_.OutB(port, value);
  const int32_t t1 = clock_.Ticks();
  boxes_.SetText(DIODemoBoxes::Box::kAccessTime, TimeText(t0, t1));
}

}  // namespace portprobe
