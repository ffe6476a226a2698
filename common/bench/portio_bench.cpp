// The cost of InpB and OutB as a program calls them (through the lazily bound Ravelio.DLL on the
// simulated backend) next to a direct call of the same backend function. A ratio near 1 shows that
// no lookup happens per call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/portio.h"
#include "ravelio/backend.h"

namespace {

std::unique_ptr<ravelio::Backend> DirectBackend() {
  std::string error;
  std::unique_ptr<ravelio::Backend> backend = ravelio::MakeSimBackend(error);
  if (!backend) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return backend;
}

void LibraryInpB(benchmark::State& state) {
  int16_t port = 0x379;
  InpB(port);  // binds the library and the routine
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(InpB(port));
  }
}
BENCHMARK(LibraryInpB);

void DirectInpB(benchmark::State& state) {
  std::unique_ptr<ravelio::Backend> owner = DirectBackend();
  ravelio::Backend* backend = owner.get();
  uint16_t port = 0x379;
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(backend->In(port));
  }
}
BENCHMARK(DirectInpB);

void LibraryOutB(benchmark::State& state) {
  int16_t port = 0x378;
  int16_t value = 0x5A;
  OutB(port, value);
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    OutB(port, value);
  }
}
BENCHMARK(LibraryOutB);

void DirectOutB(benchmark::State& state) {
  std::unique_ptr<ravelio::Backend> owner = DirectBackend();
  ravelio::Backend* backend = owner.get();
  uint16_t port = 0x378;
  uint8_t value = 0x5A;
  for (auto _ : state) {
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    backend->Out(port, value);
  }
}
BENCHMARK(DirectOutB);

}  // namespace

int main(int argc, char** argv) {
  // A private simulated space, and the library just built rather than any installed one.
  const std::string ports = "/tmp/portio-bench-" + std::to_string(getpid());
  setenv("RAVELIO_PORTS", ports.c_str(), 1);
  setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
  unsetenv("RAVELIO_BACKEND");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(ports.c_str());
  return 0;
}
