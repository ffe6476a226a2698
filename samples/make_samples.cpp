// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the sample sound files into the folder given as the only argument: 8-bit mono files in
// the canonical 44-byte layout that show the meter and the lamps, and three that show the
// loader's messages.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 8000;
// A file of at most 30000 bytes holds at most 29956 data bytes after the header.
constexpr int kMaxData = 30000 - 44;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> Header(uint32_t dataBytes, int channels, int bits) {
  std::vector<uint8_t> h;
  const uint32_t blockAlign = channels * bits / 8;
  for (char c : std::string("RIFF")) h.push_back(c);
  Put32(h, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) h.push_back(c);
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, channels);
  Put32(h, kRate);
  Put32(h, kRate * blockAlign);
  Put16(h, blockAlign);
  Put16(h, bits);
  for (char c : std::string("data")) h.push_back(c);
  Put32(h, dataBytes);
  return h;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& header,
           const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out.write(reinterpret_cast<const char*>(data.data()), data.size());
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// An 8-bit sample of a square-ish tone (400 Hz) at the given distance from silence (128).
uint8_t Tone(int n, double deviation) {
  const double phase = std::sin(2 * M_PI * 400.0 * n / kRate);
  const double s = 128.0 + (phase >= 0 ? deviation : -deviation);
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, s))));
}

// Loudness rises from silence to beyond full scale of the meter (at volume 5) and falls back.
std::vector<uint8_t> Sweep() {
  std::vector<uint8_t> data(kMaxData);
  for (int n = 0; n < kMaxData; ++n) {
    const double t = static_cast<double>(n) / (kMaxData - 1);
    const double envelope = 1.0 - std::fabs(2.0 * t - 1.0);
    data[n] = Tone(n, 56.0 * envelope);
  }
  return data;
}

// Short loud bursts over silence, getting louder, so that the lamps jump.
std::vector<uint8_t> Beat() {
  std::vector<uint8_t> data(kMaxData, 128);
  const int period = kRate / 2;  // two beats a second
  const int burst = kRate / 10;
  for (int n = 0; n < kMaxData; ++n) {
    const int beat = n / period;
    const int within = n % period;
    if (within < burst) {
      const double loudness = 0.7 + 0.3 * ((beat % 4) / 3.0);
      const double decay = 1.0 - static_cast<double>(within) / burst;
      data[n] = Tone(n, 56.0 * loudness * (0.5 + 0.5 * decay));
    }
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_samples: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  const auto sweep = Sweep();
  const auto beat = Beat();
  std::vector<uint8_t> shortTone(16000);
  for (int n = 0; n < 16000; ++n) shortTone[n] = Tone(n, 30.0);
  // A file one byte over the limit: the loader refuses it before reading anything.
  std::vector<uint8_t> tooLarge(30001 - 44);
  for (int n = 0; n < static_cast<int>(tooLarge.size()); ++n) tooLarge[n] = Tone(n, 40.0);

  bool ok = true;
  ok &= Write(dir / "sweep.wav", Header(sweep.size(), 1, 8), sweep);
  ok &= Write(dir / "beat.wav", Header(beat.size(), 1, 8), beat);
  ok &= Write(dir / "stereo.wav", Header(shortTone.size(), 2, 8), shortTone);
  ok &= Write(dir / "sixteen-bit.wav", Header(shortTone.size(), 1, 16), shortTone);
  ok &= Write(dir / "too-large.wav", Header(tooLarge.size(), 1, 8), tooLarge);
  // The same sweep with an upper-case extension: the start button only takes names ending in "wav".
  ok &= Write(dir / "SWEEP-UPPER.WAV", Header(sweep.size(), 1, 8), sweep);
  return ok ? 0 : 1;
}
