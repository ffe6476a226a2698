// SPDX-License-Identifier: GPL-3.0-or-later
#include "keeper/keeper_logic.h"

#include <algorithm>

#include "common/numbers.h"
#include "common/support.h"
#include "platform/twips.h"

namespace keeper {

namespace {

// Restores a window's position, label text and background colour from an ini file, and writes
// position, colour and a fixed text back when the program ends. Restore must run before
// SaveAndEnd: it sets the global ProfilePath that the profile helpers work on, and it fills
// restored_, against which the save compares the window's position.
const QString kForm = QStringLiteral("FORM");
const QString kLeftKey = QStringLiteral("FrmKeeperLeft");
const QString kTopKey = QStringLiteral("FrmKeeperTop");
const QString kSystem = QStringLiteral("System");
const QString kColorKey = QStringLiteral("ｻﾝﾌﾟﾙの色");
const QString kText = QStringLiteral("Text");
const QString kTextKey = QStringLiteral("ｻﾝﾌﾟﾙﾃｷｽﾄ");
const QString kSampleText = QStringLiteral("iniﾌｧｲﾙのSample");

constexpr int kMinPx = -32768;
constexpr int kMaxPx = 32767;
constexpr uint32_t kWindowColor = 0x80000005u;
constexpr uint32_t kWindowTextColor = 0x80000008u;

// The platform writes a Single position with Str$: a leading blank unless negative.
QString PositionText(int32_t twips) {
  return PaddedNumber(static_cast<float>(twips), 7);
}

}  // namespace

FrmKeeperLogic::FrmKeeperLogic(platform::Desktop& desktop) : desktop_(desktop) {}

// Clamping before the conversion bounds the result: at 15 twips a pixel, 500000 is held to 491505,
// which is pixel 32767.
int FrmKeeperLogic::PixelsForTwips(int32_t twips) {
  return platform::Px(std::clamp(twips, kMinPx * 15, kMaxPx * 15));
}

uint32_t FrmKeeperLogic::BackgroundFor(std::optional<int32_t> color) {
  if (!color) return kWindowColor;
  const auto value = static_cast<uint32_t>(*color);
  // These two system colours have the top bit set, so they are negative as int32_t and must be let
  // through before the range test below.
  if (value == kWindowColor || value == kWindowTextColor) return value;
  if (*color < 0 || *color > 0xFFFFFF) return kWindowColor;
  return value;
}

FrmKeeperLogic::Restored FrmKeeperLogic::Restore() {
  ProfilePath = desktop_.ProgramFolder() + QStringLiteral("/Keeper.ini");
  Restored r;
  r.leftTwips = ReadProfileInt(kForm, kLeftKey, 1000);
  r.topTwips = ReadProfileInt(kForm, kTopKey, 1000);
  r.outerPx = QPoint(PixelsForTwips(r.leftTwips), PixelsForTwips(r.topTwips));
  r.label1 = ReadProfileString(kText, kTextKey);

  // The appended "&" reads a stored hex colour as a 32-bit value: &H8080 is 32896, not -32640.
  const double number = LenientNumber(ReadProfileString(kSystem, kColorKey) + u'&');
  sampleColor_ = RoundToInt32(number);
  r.background = BackgroundFor(sampleColor_);
  // A number that doesn't fit 32 bits leaves sampleColor_ empty; the text box then still shows
  // that number, while the background falls back to the window colour.
  r.text1 = sampleColor_ ? PlainNumber(*sampleColor_) : PlainNumber(number);
  restored_ = r;
  return r;
}

QString FrmKeeperLogic::NotANumberMessage() {
  return QStringLiteral("色には数値を入力してください。");
}

QString FrmKeeperLogic::OutOfRangeMessage() {
  return QStringLiteral("色の数値は -2147483648 から 2147483647 までにしてください。");
}

int32_t FrmKeeperLogic::OuterTwips(int nowPx, int placedPx, int32_t placedTwips) const {
  // An edge the window still has keeps the twips it was given; 15 twips a pixel would round it.
  if (nowPx == placedPx) return placedTwips;
  // The clamp also keeps the multiplication to twips far inside 32 bits.
  return platform::Twips(std::clamp(nowPx, kMinPx, kMaxPx));
}

bool FrmKeeperLogic::SaveAndEnd(QPoint outerPx, const QString& text1) {
  const std::optional<double> number = StrictNumber(text1);
  if (!number) {
    desktop_.Inform(NotANumberMessage(), platform::Desktop::Icon::kExclamation);
    return false;
  }
  const std::optional<int32_t> color = RoundToInt32(*number);
  if (!color) {
    desktop_.Inform(OutOfRangeMessage(), platform::Desktop::Icon::kExclamation);
    return false;
  }
  sampleColor_ = color;

  const int32_t left = OuterTwips(outerPx.x(), restored_.outerPx.x(), restored_.leftTwips);
  const int32_t top = OuterTwips(outerPx.y(), restored_.outerPx.y(), restored_.topTwips);
  // One write for the four entries: a save that fails (a file it would make larger than a profile
  // may be, a full disk) leaves Keeper.ini as it was, never saved in part.
  WriteProfileStrings({{kForm, kLeftKey, PositionText(left)},
                       {kForm, kTopKey, PositionText(top)},
                       {kSystem, kColorKey, QStringLiteral("&H") + HexText(*color)},
                       {kText, kTextKey, kSampleText}});
  desktop_.EndProgram();
  return true;
}

}  // namespace keeper
