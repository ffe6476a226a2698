// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of InpB and OutB as a program calls them (through the binding of Ravelio.DLL on the
// simulated backend), next to the shortest possible call into a shared library (a function
// that loads or stores the mapped byte, called through a pointer) and a plain volatile access
// of the same mapped byte. All three touch one file's mapping.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/portio.h"

namespace {

std::string spacePath;
volatile uint8_t* mapped = nullptr;
int16_t (*baselineInpB)(int16_t) = nullptr;
void (*baselineOutB)(int16_t, int16_t) = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "portio_bench: %s\n", what);
  std::exit(1);
}

// The space file the library maps, mapped again here for the baseline and the plain access.
void MapSpaceAndBaseline() {
  OutB(0x378, 0);  // loads the library, which makes the file
  const int fd = open(spacePath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail("no space file");
  void* bytes = mmap(nullptr, 65536, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) Fail("cannot map the space file");
  mapped = static_cast<volatile uint8_t*>(bytes);
  void* baseline = dlopen(ORVALD_PORTIO_BASELINE, RTLD_NOW | RTLD_LOCAL);
  if (!baseline) Fail(dlerror());
  auto map = reinterpret_cast<void (*)(volatile uint8_t*)>(dlsym(baseline, "BaselineMap"));
  baselineInpB = reinterpret_cast<int16_t (*)(int16_t)>(dlsym(baseline, "BaselineInpB"));
  baselineOutB = reinterpret_cast<void (*)(int16_t, int16_t)>(dlsym(baseline, "BaselineOutB"));
  if (!map || !baselineInpB || !baselineOutB) Fail("the baseline library lacks a routine");
  map(mapped);
}

void BindingInpB(benchmark::State& state) {
  int16_t port = 0x379;
  InpB(port);  // binds the routine
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(InpB(port));
  }
}
BENCHMARK(BindingInpB);

void BaselineInpB(benchmark::State& state) {
  int16_t port = 0x379;
  auto call = baselineInpB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(call);
    benchmark::DoNotOptimize(call(port));
  }
}
BENCHMARK(BaselineInpB);

void VolatileInpB(benchmark::State& state) {
  uint16_t port = 0x379;
  volatile uint8_t* bytes = mapped;
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(bytes[port]);
  }
}
BENCHMARK(VolatileInpB);

void BindingOutB(benchmark::State& state) {
  int16_t port = 0x378;
  int16_t value = 0x5A;
  OutB(port, value);
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    OutB(port, value);
  }
}
BENCHMARK(BindingOutB);

void BaselineOutB(benchmark::State& state) {
  int16_t port = 0x378;
  int16_t value = 0x5A;
  auto call = baselineOutB;
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(call);
    call(port, value);
  }
}
BENCHMARK(BaselineOutB);

void VolatileOutB(benchmark::State& state) {
  uint16_t port = 0x378;
  uint8_t value = 0x5A;
  volatile uint8_t* bytes = mapped;
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(bytes);
    bytes[port] = value;
  }
}
BENCHMARK(VolatileOutB);

}  // namespace

int main(int argc, char** argv) {
  // A private simulated space, and the library just built rather than any installed one.
  spacePath = "/tmp/portio-bench-" + std::to_string(getpid());
  setenv("RAVELIO_PORTS", spacePath.c_str(), 1);
  setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
  unsetenv("RAVELIO_BACKEND");
  MapSpaceAndBaseline();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(spacePath.c_str());
  return 0;
}
