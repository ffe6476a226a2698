// SPDX-License-Identifier: GPL-3.0-or-later
// The library's exported routines over a backend that notes two calls inside it at once: the
// library lets one call at a time in, whichever thread it comes from, and a listener told from
// inside a call may call the library again. The core is linked here with a table of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ravelio/backend.h"
#include "ravelio/ravelio.h"

namespace ravelio {

namespace {

constexpr uint16_t kTellingPort = 0x99;  // Out here tells a message
constexpr uint16_t kAnswerPort = 0x98;   // In here gives kAnswer
constexpr uint8_t kAnswer = 0x5A;

std::atomic<int> inside{0};
std::atomic<int> overlaps{0};

// Holds no lock, as backends do not: a call that enters while another is inside is counted,
// and its counter, a plain int, would lose updates.
class WatchfulBackend final : public Backend {
 public:
  explicit WatchfulBackend(const Host& host) : host_(host) {}

  uint16_t In(uint16_t port) override {
    Enter();
    ++calls_;
    Leave();
    return port == kAnswerPort ? kAnswer : static_cast<uint16_t>(calls_ & 0xFF);
  }

  void Out(uint16_t port, uint8_t value) override {
    Enter();
    ++calls_;
    last_ = value;
    Leave();
    if (port == kTellingPort) host_.tell("テスト\nthe watchful backend tells");
  }

  int Calls() const { return calls_; }

 private:
  static void Enter() {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    // Long enough inside for a second thread to come in, were it let.
    for (int i = 0; i < 200; ++i) asm volatile("" ::: "memory");
    std::this_thread::yield();
  }
  static void Leave() { inside.fetch_sub(1); }

  const Host host_;
  int calls_ = 0;
  uint8_t last_ = 0;
};

WatchfulBackend* made = nullptr;

std::unique_ptr<Backend> MakeWatchfulBackend(const Host& host, std::string&) {
  auto backend = std::make_unique<WatchfulBackend>(host);
  made = backend.get();
  return backend;
}

}  // namespace

std::span<const BackendRow> BackendRows() {
  static constexpr BackendRow kRows[] = {
      {"watchful", MakeWatchfulBackend, "テストのバックエンドを使えません。", "a test", ""},
  };
  return kRows;
}

namespace {

TEST(OneCallAtATime, CallsFromTwoThreadsEnterTheBackendOneAfterTheOther) {
  ASSERT_EQ(RavelioStatus(), nullptr);
  ASSERT_NE(made, nullptr);
  const int before = made->Calls();
  constexpr int kCalls = 20000;
  auto work = [](int16_t port) {
    for (int i = 0; i < kCalls; ++i) {
      if (i % 2) {
        OutB(port, static_cast<int16_t>(i));
      } else {
        InpB(port);
      }
    }
  };
  std::thread other(work, static_cast<int16_t>(0x378));
  work(0x379);
  other.join();
  EXPECT_EQ(overlaps.load(), 0) << "calls that were inside the backend at once";
  EXPECT_EQ(made->Calls() - before, 2 * kCalls) << "calls counted by the backend";
}

std::vector<std::string> told;
int16_t answerInsideTheNotice = -1;

TEST(OneCallAtATime, AListenerToldFromInsideACallMayCallAgain) {
  RavelioOnNotice([](const char* message) {
    told.emplace_back(message);
    answerInsideTheNotice = InpB(kAnswerPort);
  });
  OutB(kTellingPort, 1);
  RavelioOnNotice(nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "テスト\nthe watchful backend tells");
  EXPECT_EQ(answerInsideTheNotice, kAnswer);
  EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace

}  // namespace ravelio
