// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotframe/plotframe_logic.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <cfloat>
#include <cmath>
#include <optional>

#include "common/numbers.h"

namespace plotframe {

namespace {

const QColor kDarkGreen(0, 128, 0);

bool IsDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// A box's number: what the strict reading takes, or the exponent form that the plain form writes
// for very small and very large values ("-5E-06", "1.5E+20"): a number without blanks, "E", a
// sign and digits. Every text the program writes into a box thus reads back.
std::optional<double> BoxNumber(const QString& text) {
  if (const std::optional<double> plain = StrictNumber(text)) return plain;
  const QString trimmed = text.trimmed();
  const qsizetype e = trimmed.indexOf(u'E');
  if (e <= 0 || e + 2 >= trimmed.size()) return std::nullopt;
  const QStringView mantissa = QStringView(trimmed).first(e);
  const QChar sign = trimmed[e + 1];
  if (mantissa.back().isSpace() || !StrictNumber(mantissa)) return std::nullopt;
  if ((sign != u'+' && sign != u'-') || !IsDigits(QStringView(trimmed).sliced(e + 2))) {
    return std::nullopt;
  }
  bool ok = false;
  const double value = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A box's text as a single-precision value; nothing for a text that is no number or whose
// number a float cannot hold.
std::optional<float> SingleValue(const QString& text) {
  const std::optional<double> value = BoxNumber(text);
  if (!value || std::fabs(*value) > double(FLT_MAX)) return std::nullopt;
  return float(*value);
}

uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
  return value;
}

// False for a bitmap file whose pixel data is shorter than its headers announce: Qt's reader
// takes such a file without error and leaves the missing rows black.
bool BitmapIsWhole(const QByteArray& bytes) {
  if (!bytes.startsWith("BM")) return true;  // no bitmap: the reader judges it
  if (bytes.size() < 26) return false;
  const int64_t offset = LittleEndian(bytes, 10, 4);
  const uint32_t headerSize = LittleEndian(bytes, 14, 4);
  int64_t width = 0;
  int64_t height = 0;
  int64_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  if (headerSize == 12) {
    width = int16_t(LittleEndian(bytes, 18, 2));
    height = int16_t(LittleEndian(bytes, 20, 2));
    bitsPerPixel = LittleEndian(bytes, 24, 2);
  } else {
    if (bytes.size() < 38) return false;
    width = int32_t(LittleEndian(bytes, 18, 4));
    height = int32_t(LittleEndian(bytes, 22, 4));
    bitsPerPixel = LittleEndian(bytes, 28, 2);
    compression = LittleEndian(bytes, 30, 4);
    imageSize = LittleEndian(bytes, 34, 4);
  }
  constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
  int64_t pixelBytes = 0;
  if (compression == kRgb || compression == kBitFields || compression == kAlphaBitFields) {
    const int64_t rowBytes = (std::abs(width) * bitsPerPixel + 31) / 32 * 4;
    pixelBytes = rowBytes * std::abs(height);
  } else if (compression == kRle8 || compression == kRle4) {
    pixelBytes = imageSize;
  }
  return offset + pixelBytes <= bytes.size();
}

// The picture in the file, or a null image when it is missing, damaged or cut short.
QImage ReadPicture(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  if (!BitmapIsWhole(bytes)) return {};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage picture = reader.read();
  if (reader.error() != QImageReader::UnknownError) return {};
  return picture;
}

}  // namespace

ScaleDemoLogic::ScaleDemoLogic(platform::Desktop& desktop)
    : desktop_(desktop), drawing_(kSurfacePixels, QImage::Format_ARGB32_Premultiplied) {
  texts_.fill(QStringLiteral("Text1"));
  drawing_.fill(Qt::transparent);
}

void ScaleDemoLogic::Load() {
  SetText(kWidthBox, QStringLiteral("2000"));
  SetText(kHeightBox, QStringLiteral("1600"));
  SetText(kLeftBox, QStringLiteral("0"));
  if (const auto height = BoxNumber(texts_[kHeightBox])) {
    SetText(kTopBox, PlainNumber(-0.5 * *height));
  }

  QString folder = desktop_.ProgramFolder();
  if (!folder.endsWith(u'/')) folder += u'/';
  const QString path = folder + QStringLiteral("FRMFULL.BMP");
  picture_ = ReadPicture(path);
  if (picture_.isNull()) {
    desktop_.Inform(QStringLiteral("背景の画像を読み込めませんでした。画像なしで開きます。\n") +
                    path);
  }
  Repaint(QRegion(QRect(QPoint(0, 0), kSurfacePixels)));
}

void ScaleDemoLogic::SetText(int index, const QString& text) {
  if (texts_.at(index) == text) return;
  texts_[index] = text;
  if (onTextShown) onTextShown(index, text);
  ApplyBox(index);
}

void ScaleDemoLogic::TextEdited(int index, const QString& text) {
  if (texts_.at(index) == text) return;
  texts_[index] = text;
  ApplyBox(index);
}

void ScaleDemoLogic::ApplyBox(int index) {
  // A text that is no usable value (typing passes through "", "-", "0", ...) leaves the
  // coordinate system as it was; an extent of 0 would map every point to infinity.
  const std::optional<float> value = SingleValue(texts_[index]);
  if (!value) return;
  switch (index) {
    case kWidthBox:
      if (*value != 0.0f) scale_.width = *value;
      break;
    case kHeightBox:
      if (*value == 0.0f) return;
      scale_.height = *value;
      // Keeps y = 0 in the middle of the area; the top's own change runs inside this one.
      SetText(kTopBox, PlainNumber(-0.5 * BoxNumber(texts_[kHeightBox]).value_or(0.0)));
      break;
    case kLeftBox:
      scale_.left = *value;
      break;
    case kTopBox:
      scale_.top = *value;
      break;
    default:
      break;
  }
}

void ScaleDemoLogic::EndProgram() {
  desktop_.EndProgram();
}

void ScaleDemoLogic::Draw() {
  drawing_.fill(Qt::transparent);
  position_ = QPointF(0, 0);
  const std::vector<QPoint> points = ChirpPoints(DrawBounds(scale_));
  position_ = DrawPolyline(drawing_, scale_, position_, points, kDarkGreen);
  Repaint(QRegion(QRect(QPoint(0, 0), kSurfacePixels)));
}

void ScaleDemoLogic::SetDevicePixelRatio(qreal ratio) {
  if (ratio <= 0.0 || ratio == drawing_.devicePixelRatio()) return;
  // A new resolution starts a new drawing: the surface is repainted anyway, which loses its lines.
  drawing_ = QImage((QSizeF(kSurfacePixels) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  drawing_.setDevicePixelRatio(ratio);
  drawing_.fill(Qt::transparent);
  Repaint(QRegion(QRect(QPoint(0, 0), kSurfacePixels)));
}

void ScaleDemoLogic::ForgetDrawing(const QRegion& region) {
  const QRegion gone = region & QRegion(QRect(QPoint(0, 0), kSurfacePixels));
  if (gone.isEmpty()) return;
  QPainter painter(&drawing_);
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const QRect& rect : gone) painter.fillRect(rect, Qt::transparent);
  painter.end();
  Repaint(gone);
}

void ScaleDemoLogic::Repaint(const QRegion& region) {
  if (onSurfaceChanged) onSurfaceChanged(region);
}

}  // namespace plotframe
