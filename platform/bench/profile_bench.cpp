// SPDX-License-Identifier: GPL-3.0-or-later
// One GetPrivateProfileStringA of the last key of a profile file, from 64 KiB up to 4 MiB (the
// largest a profile file may be), in three shapes: sections of short keys (a settings file), one
// key with a long value, and nothing but line ends (the most lines a file of that size can have).
// The fitted complexity tells whether a read stays linear in the size of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/winapi.h"

namespace {

enum Shape { kSettings, kLongValue, kLineEnds };

constexpr std::string_view kLast = "[Last]\r\nKey=found\r\n";

// A text of size bytes whose last key is the one read.
std::string Text(Shape shape, size_t size) {
  const size_t body = size - kLast.size();
  std::string text;
  text.reserve(size);
  switch (shape) {
    case kSettings:
      for (int section = 0; text.size() < body; ++section) {
        text += "[Section" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 10; ++key)
          text += "Key" + std::to_string(key) + "=value of key " + std::to_string(key) + "\r\n";
        text += "\r\n";
      }
      text.resize(body - 2);
      text += "\r\n";
      break;
    case kLongValue:
      text = "[Long]\r\nValue=";
      text.resize(body - 2, 'v');
      text += "\r\n";
      break;
    case kLineEnds:
      text.assign(body, '\n');
      break;
  }
  return text.append(kLast);
}

void ReadLastKey(benchmark::State& state, Shape shape) {
  char path[] = "/tmp/profile-bench-XXXXXX";
  const int fd = mkstemp(path);
  const std::string text = Text(shape, static_cast<size_t>(state.range(0)));
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the file");
    return;
  }
  close(fd);
  char value[64];
  for (auto _ : state) {
    const uint32_t n = GetPrivateProfileStringA("Last", "Key", "", value, sizeof value, path);
    benchmark::DoNotOptimize(n);
    if (n != 5) state.SkipWithError("the last key was not found");
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

// A sparse file of 256 MiB under a profile's name: turned away without being read.
void ReadTooLarge(benchmark::State& state) {
  char path[] = "/tmp/profile-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || ftruncate(fd, 256 << 20) != 0) {
    state.SkipWithError("cannot make the file");
    return;
  }
  close(fd);
  char value[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        GetPrivateProfileStringA("Last", "Key", "", value, sizeof value, path));
  }
  unlink(path);
}
BENCHMARK(ReadTooLarge)->Unit(benchmark::kMillisecond);

void Register(const char* name, Shape shape) {
  benchmark::RegisterBenchmark(name, ReadLastKey, shape)
      ->RangeMultiplier(4)
      ->Range(64 << 10, 4 << 20)
      ->Unit(benchmark::kMillisecond)
      ->Complexity(benchmark::oN);
}

const bool registered = [] {
  Register("ProfileRead/Settings", kSettings);
  Register("ProfileRead/LongValue", kLongValue);
  Register("ProfileRead/LineEnds", kLineEnds);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
