// SPDX-License-Identifier: GPL-3.0-or-later
// Writes FRMFULL.BMP, the backdrop of plotframe's surface: a soft gradient with a faint grid, as
// an uncompressed 24-bit bitmap of the surface's size.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int kWidth = 251;
constexpr int kHeight = 201;

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb PixelAt(int x, int y) {
  // Ivory at the top left to a pale sky blue at the bottom right.
  const Rgb ivory{252, 249, 238};
  const Rgb sky{219, 234, 247};
  const double t = (0.35 * x / (kWidth - 1)) + (0.65 * y / (kHeight - 1));
  Rgb c = Mix(ivory, sky, t);
  // A faint grid every 25 pixels, a little stronger every 100, around the middle of the area.
  const int gx = x - kWidth / 2;
  const int gy = y - kHeight / 2;
  double shade = 0.0;
  if (gx % 25 == 0 || gy % 25 == 0) shade = 0.06;
  if (gx % 100 == 0 || gy % 100 == 0) shade = 0.11;
  return Mix(c, Rgb{120, 140, 170}, shade);
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.BMP\n", argv[0]);
    return 2;
  }
  const uint32_t rowBytes = (kWidth * 3 + 3) / 4 * 4;
  const uint32_t dataBytes = rowBytes * kHeight;
  std::vector<uint8_t> file;
  file.reserve(54 + dataBytes);
  file.push_back('B');
  file.push_back('M');
  PutLe(file, 54 + dataBytes, 4);
  PutLe(file, 0, 4);
  PutLe(file, 54, 4);
  PutLe(file, 40, 4);  // BITMAPINFOHEADER
  PutLe(file, kWidth, 4);
  PutLe(file, kHeight, 4);  // positive: rows bottom-up
  PutLe(file, 1, 2);
  PutLe(file, 24, 2);
  PutLe(file, 0, 4);  // no compression
  PutLe(file, dataBytes, 4);
  PutLe(file, 3780, 4);  // 96 dpi
  PutLe(file, 3780, 4);
  PutLe(file, 0, 4);
  PutLe(file, 0, 4);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = PixelAt(x, y);
      file.push_back(uint8_t(std::lround(c.b)));
      file.push_back(uint8_t(std::lround(c.g)));
      file.push_back(uint8_t(std::lround(c.r)));
    }
    for (uint32_t pad = kWidth * 3; pad < rowBytes; ++pad) file.push_back(0);
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
