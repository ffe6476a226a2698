// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/ioport_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/row_name.h"

namespace ravelio {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

// Fake permission calls and port instructions: no real port is ever touched.
struct FakeIo {
  // Takes precedence over failFrom and applies to every ioperm call, including one that gives a
  // port back.
  int permErrno = 0;  // ioperm fails with it when not 0
  // The default -1 matches no block start.
  int failFrom = -1;  // ioperm of a block starting here fails with EPERM
  int ioplErrno = 0;  // iopl fails with it when not 0
  // Each call as text with decimal numbers, refused ones included: "ioperm 888 8 1" asks for eight
  // ports from 0x378.
  std::vector<std::string> calls;
  // Reading through the fake adds an entry too, because operator[] creates one. An empty map
  // therefore shows that no port was read or written.
  std::map<uint16_t, uint8_t> ports;
};

// The lambdas below capture nothing and reach the current test's FakeIo through this pointer,
// which is set in SetUp and cleared in TearDown.
FakeIo* io = nullptr;

const PortIoCalls kFakeCalls = {
    [](unsigned long from, unsigned long count, int on) {
      io->calls.push_back("ioperm " + std::to_string(from) + " " + std::to_string(count) + " " +
                          std::to_string(on));
      if (io->permErrno || static_cast<long>(from) == io->failFrom) {
        errno = io->permErrno ? io->permErrno : EPERM;
        return -1;
      }
      return 0;
    },
    [](int level) {
      io->calls.push_back("iopl " + std::to_string(level));
      // Sets errno to 0 on success, so an old error cannot be mistaken for one from this call.
      errno = io->ioplErrno;
      return io->ioplErrno ? -1 : 0;
    },
    [](uint16_t port) { return io->ports[port]; },
    [](uint16_t port, uint8_t value) { io->ports[port] = value; },
};

// Backends are locals of the test bodies, so they are gone before TearDown clears io.
class IoportTest : public ::testing::Test {
 protected:
  void SetUp() override { io = &fake_; }
  void TearDown() override { io = nullptr; }
  FakeIo fake_;
  std::string error_;
};

// said is the part of the message that tells one cause from the other: a missing right or a kernel
// without the calls.
struct RefusalRow {
  const char* name;
  int permErrno;
  const char* said;
};
class IoportRefusalTest : public IoportTest, public ::testing::WithParamInterface<RefusalRow> {};

// The right is tried while the backend is made, so a refusal shows up at once and not at the first
// port access.
TEST_P(IoportRefusalTest, RefusesWhenTheRightIsMissing) {
  fake_.permErrno = GetParam().permErrno;
  EXPECT_EQ(MakeIoportBackend(kFakeCalls, error_), nullptr);
  EXPECT_NE(error_.find("RAVELIO_BACKEND=ioport"), std::string::npos) << error_;
  EXPECT_NE(error_.find(GetParam().said), std::string::npos) << error_;
  EXPECT_TRUE(fake_.ports.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, IoportRefusalTest,
                         ::testing::Values(RefusalRow{"NoCapability", EPERM, "CAP_SYS_RAWIO"},
                                           RefusalRow{"NoKernelSupport", ENOSYS, "no raw port"}),
                         testing_support::RowName());

TEST_F(IoportTest, AsksForEachBlockOfPortsOnceAtItsFirstUse) {
  std::unique_ptr<Backend> backend = MakeIoportBackend(kFakeCalls, error_);
  ASSERT_TRUE(backend) << error_;
  // 128 is port 0x80: taken with 1, given back with 0.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"ioperm 128 1 1", "ioperm 128 1 0"}))
      << "the probe gives its port back";
  fake_.calls.clear();
  backend->Out(0x378, 0x11);
  fake_.ports[0x379] = 0x87;
  EXPECT_EQ(backend->In(0x379), 0x87);
  backend->Out(0x378, 0x22);
  backend->Out(0x40, 0x33);
  EXPECT_EQ(fake_.ports[0x378], 0x22);
  EXPECT_EQ(fake_.ports[0x40], 0x33);
  // 0x378 is 888 and 0x40 is 64. The block 888 to 895 also covers 0x379, so the read and the
  // second write ask for nothing more.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"ioperm 888 8 1", "ioperm 64 8 1"}));
}

TEST_F(IoportTest, ARefusedBlockStaysUnpluggedAndOthersServe) {
  std::unique_ptr<Backend> backend = MakeIoportBackend(kFakeCalls, error_);
  ASSERT_TRUE(backend) << error_;
  // Set after the backend is made, so the probe succeeds and one block alone is refused.
  fake_.failFrom = 0x378;
  // A value that a real read would return, so the 0 below shows that the port was left alone.
  fake_.ports[0x379] = 0x55;
  backend->Out(0x378, 0x11);
  EXPECT_EQ(backend->In(0x379), 0);
  EXPECT_EQ(backend->In(0x379), 0);
  backend->Out(0x278, 0x22);
  EXPECT_EQ(fake_.ports.count(0x378), 0u);
  EXPECT_EQ(fake_.ports[0x278], 0x22);
  // One write and two reads fell into the refused block, yet it was asked for once.
  EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "ioperm 888 8 1"), 1)
      << "a refusal is not asked again at every call";
}

TEST_F(IoportTest, PortsFrom0x400UpNeedIopl) {
  std::unique_ptr<Backend> backend = MakeIoportBackend(kFakeCalls, error_);
  ASSERT_TRUE(backend) << error_;
  fake_.calls.clear();
  backend->Out(0x400, 1);
  backend->Out(0xFFFF, 2);
  // One iopl call opens the whole upper range, so 0xFFFF needs no second call although it is far
  // from 0x400.
  EXPECT_EQ(fake_.calls, std::vector<std::string>{"iopl 3"});
  EXPECT_EQ(fake_.ports[0xFFFF], 2);

  // A second backend keeps its own record of what was granted, so it has to ask again and meets
  // the refusal set below.
  std::unique_ptr<Backend> refused = MakeIoportBackend(kFakeCalls, error_);
  fake_.ioplErrno = EPERM;
  // Removes what the first backend wrote, so that the final check sees the refused one alone.
  fake_.ports.clear();
  EXPECT_EQ(refused->In(0x1000), 0);
  refused->Out(0x1000, 3);
  EXPECT_TRUE(fake_.ports.empty());
}

// A program that gave up its right at start holds the ports it took then and can ask for no
// more: the backend serves those, asks the kernel for nothing (which would refuse) and leaves
// every other port alone.
TEST_F(IoportTest, AfterTheRightIsGivenUpOnlyThePortsTakenAtStartServe) {
  // Both calls would fail, and any attempt would also be logged in calls, which must stay empty to
  // the end.
  fake_.permErrno = EPERM;
  fake_.ioplErrno = EPERM;
  // The list names the ports already taken. With it the backend skips the probe, which would be
  // refused here.
  std::unique_ptr<Backend> backend = MakeIoportBackend(kFakeCalls, "0x40,0x42,0x378,0x379", error_);
  ASSERT_TRUE(backend) << error_;
  backend->Out(0x378, 0xA5);
  fake_.ports[0x379] = 0x87;
  EXPECT_EQ(backend->In(0x379), 0x87);
  backend->Out(0x40, 0x11);
  // Beside a taken port, in the same block, and far away.
  backend->Out(0x37A, 0x22);
  backend->Out(0x41, 0x33);
  // Holds a value, so reading 0 shows that the port was not touched.
  fake_.ports[0x1000] = 0x44;
  EXPECT_EQ(backend->In(0x1000), 0);
  EXPECT_EQ(fake_.ports[0x378], 0xA5);
  EXPECT_EQ(fake_.ports[0x40], 0x11);
  // 0x37A lies in the same block of eight as 0x378 but is not in the list, so ports are served one
  // by one here and not by block.
  EXPECT_EQ(fake_.ports.count(0x37A), 0u);
  EXPECT_EQ(fake_.ports.count(0x41), 0u);
  EXPECT_TRUE(fake_.calls.empty()) << fake_.calls.front();
}

struct TakenRow {
  const char* name;
  const char* taken;
};
class IoportTakenRefusalTest : public IoportTest, public ::testing::WithParamInterface<TakenRow> {};

// With a list given, even an empty or unreadable one, the backend must not fall back to asking the
// kernel, hence no calls.
TEST_P(IoportTakenRefusalTest, RefusesWhenNoPortWasTakenAtStart) {
  EXPECT_EQ(MakeIoportBackend(kFakeCalls, GetParam().taken, error_), nullptr);
  EXPECT_NE(error_.find("gave up its right to I/O ports"), std::string::npos) << error_;
  EXPECT_TRUE(fake_.calls.empty());
}

// A bad entry spoils the whole list: 0x378 is valid, but "all" beside it leads to a refusal.
// 0x10000 is one past 0xFFFF, the last port, and must not wrap round to port 0.
INSTANTIATE_TEST_SUITE_P(Rows, IoportTakenRefusalTest,
                         ::testing::Values(TakenRow{"NoneTaken", ""},
                                           TakenRow{"NotAPortList", "0x378,all"},
                                           TakenRow{"PastTheLastPort", "0x10000"}),
                         testing_support::RowName());

}  // namespace
}  // namespace ravelio
