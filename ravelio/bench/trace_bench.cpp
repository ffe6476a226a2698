// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of InpB and OutB on the simulated space, with the trace off and on, in one run: two
// copies of the built Ravelio.DLL are loaded (a library chooses once whether it traces), the
// second with RAVELIO_TRACE set. Calls go through a pointer, as the programs make them. Each
// iteration times a batch of calls that the thread's ring holds, then gives the trace's writer,
// untimed, the time to empty it: every traced call is recorded, none counted as lost.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Fewer calls than a thread's ring holds (65536); the writer empties it every 50 ms.
constexpr int kBatch = 60000;
constexpr auto kWriterWait = std::chrono::milliseconds(60);
constexpr int kIterations = 40;

struct Library {
  int16_t (*inpB)(int16_t) = nullptr;
  void (*outB)(int16_t, int16_t) = nullptr;
  bool traced = false;
};
Library plain, traced;
std::string folder;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "ravelio_trace_bench: %s\n", what);
  std::exit(1);
}

Library Load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) Fail(dlerror());
  Library library;
  library.inpB = reinterpret_cast<int16_t (*)(int16_t)>(dlsym(handle, "InpB"));
  library.outB = reinterpret_cast<void (*)(int16_t, int16_t)>(dlsym(handle, "OutB"));
  if (!library.inpB || !library.outB) Fail("the library lacks InpB or OutB");
  library.outB(0x378, 0);  // makes the choice: the backend, and the trace or none
  return library;
}

// Times batches of calls, one call's time an iteration; waits, untimed, for the trace's writer.
template <typename Call>
void Batches(benchmark::State& state, const Library* library, Call call) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kBatch; ++k) call(k);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count() / kBatch);
    if (library->traced) std::this_thread::sleep_for(kWriterWait);
  }
}

void OutBSameByte(benchmark::State& state, const Library* library) {
  auto outB = library->outB;
  Batches(state, library, [outB](int) {
    int16_t port = 0x378, value = 0x5A;
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    outB(port, value);
  });
}

void OutBNewByte(benchmark::State& state, const Library* library) {
  auto outB = library->outB;
  Batches(state, library, [outB](int k) {
    int16_t port = 0x378, value = static_cast<int16_t>(k & 0xFF);
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(value);
    outB(port, value);
  });
}

void InpB(benchmark::State& state, const Library* library) {
  auto inpB = library->inpB;
  Batches(state, library, [inpB](int) {
    int16_t port = 0x379;
    benchmark::DoNotOptimize(port);
    benchmark::DoNotOptimize(inpB(port));
  });
}

BENCHMARK_CAPTURE(OutBSameByte, off, &plain)->UseManualTime()->Iterations(kIterations);
BENCHMARK_CAPTURE(OutBSameByte, traced, &traced)->UseManualTime()->Iterations(kIterations);
BENCHMARK_CAPTURE(OutBNewByte, off, &plain)->UseManualTime()->Iterations(kIterations);
BENCHMARK_CAPTURE(OutBNewByte, traced, &traced)->UseManualTime()->Iterations(kIterations);
BENCHMARK_CAPTURE(InpB, off, &plain)->UseManualTime()->Iterations(kIterations);
BENCHMARK_CAPTURE(InpB, traced, &traced)->UseManualTime()->Iterations(kIterations);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/ravelio-trace-bench-XXXXXX";
  if (!mkdtemp(pattern)) Fail("no scratch folder");
  folder = pattern;
  // A private simulated space; a second copy of the library, which loads apart from the first.
  setenv("RAVELIO_PORTS", (folder + "/ports").c_str(), 1);
  unsetenv("RAVELIO_BACKEND");
  unsetenv("RAVELIO_TRACE");
  const std::string copy = folder + "/Ravelio-traced.DLL";
  std::filesystem::copy_file(ORVALD_BIN_DIR "/Ravelio.DLL", copy);
  plain = Load(ORVALD_BIN_DIR "/Ravelio.DLL");
  setenv("RAVELIO_TRACE", (folder + "/trace.vcd").c_str(), 1);
  traced = Load(copy);
  traced.traced = true;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("trace: %ju bytes\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/trace.vcd")));
  std::filesystem::remove_all(folder);
  return 0;
}
