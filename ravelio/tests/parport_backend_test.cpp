// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/parport_backend.h"

#include <gtest/gtest.h>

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

// A fake libieee1284 with a list of ports; each port records what was done to it.
struct FakePort {
  // The address of this member is the port's identity: the backend gets a pointer to it, and
  // FakeLibrary::Of finds the record again by comparing pointers.
  parport port{};
  int openResult = E1284_OK;
  int openErrno = 0;
  int claimResult = E1284_OK;
  int claimErrno = 0;
  int dataResult = -1;  // what read_data gives; below 0: not readable
  int status = 0;       // what read_status gives (busy inverted, as the library does)
  bool open = false;
  // Stays -1 until open is called, then holds the flags passed, even if that open fails.
  int openFlags = -1;
  bool claimed = false;
  // Counts attempts, so a claim that fails is included.
  int claims = 0;
  std::vector<int> written;
};

// State behind the fake call table: tests script the results here before Make() and read back
// afterwards what the backend did.
struct FakeLibrary {
  bool kernelLists = true;
  int findResult = E1284_OK;
  std::vector<FakePort> ports;
  // Points into ports, so ports must not reallocate once a list has been handed out.
  std::vector<parport*> portv;
  int freed = 0;

  // Maps a library pointer back to its record. An unknown pointer fails the test but still needs a
  // reference to return, so the first port stands in; that requires at least one port.
  FakePort& Of(parport* p) {
    for (FakePort& f : ports) {
      if (&f.port == p) return f;
    }
    ADD_FAILURE() << "a port the library never gave out";
    return ports.front();
  }
};

// The call table holds plain functions that carry no state of their own, so they reach the current
// test's library through this pointer. It is set only between SetUp and TearDown.
FakeLibrary* fake = nullptr;

// The lambdas fill the table by position, so their order must follow that of the members in
// Ieee1284Calls.
const Ieee1284Calls kFakeCalls = {
    [](parport_list* list, int) -> int {
      // A scripted failure returns before the list is filled in, so there is nothing to free
      // afterwards.
      if (fake->findResult != E1284_OK) return fake->findResult;
      fake->portv.clear();
      for (FakePort& f : fake->ports) fake->portv.push_back(&f.port);
      list->portc = static_cast<int>(fake->portv.size());
      // The list only borrows the vector's storage, which is why the matching free call just
      // counts.
      list->portv = fake->portv.data();
      return E1284_OK;
    },
    [](parport_list*) { ++fake->freed; },
    [](parport* p, int flags, int* caps) -> int {
      FakePort& f = fake->Of(p);
      f.openFlags = flags;
      *caps = CAP1284_RAW;
      // Set on success too, as 0 by default, so a value left by an earlier call cannot end up in
      // the message under test.
      errno = f.openErrno;
      f.open = f.openResult == E1284_OK;
      return f.openResult;
    },
    [](parport* p) -> int {
      fake->Of(p).open = false;
      return E1284_OK;
    },
    [](parport* p) -> int {
      FakePort& f = fake->Of(p);
      // Checks the order open, then claim; the data and status calls below check in the same way
      // that the port is claimed.
      EXPECT_TRUE(f.open) << "claimed before it was opened";
      errno = f.claimErrno;
      ++f.claims;
      f.claimed = f.claimResult == E1284_OK;
      return f.claimResult;
    },
    [](parport* p) { fake->Of(p).claimed = false; },
    [](parport* p) {
      EXPECT_TRUE(fake->Of(p).claimed);
      return fake->Of(p).dataResult;
    },
    [](parport* p, unsigned char value) {
      EXPECT_TRUE(fake->Of(p).claimed);
      fake->Of(p).written.push_back(value);
    },
    [](parport* p) {
      EXPECT_TRUE(fake->Of(p).claimed);
      return fake->Of(p).status;
    },
    [] { return fake->kernelLists; },
};

class ParportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &library_;
    library_.ports.reserve(8);  // references to the ports stay valid
  }
  void TearDown() override { fake = nullptr; }

  // Stores a copy and returns a reference to it, so a test can go on scripting the port until it
  // calls Make(). The reference holds for up to the eight ports reserved in SetUp.
  FakePort& AddPort(unsigned long base, const char* file = "/dev/parport0") {
    FakePort port;
    port.port.name = "parport";
    port.port.base_addr = base;
    port.port.filename = file;
    library_.ports.push_back(port);
    return library_.ports.back();
  }

  // Clears the error first, so text found in it comes from this attempt. Tests keep the backend in
  // a local variable, so its destructor, which calls the fake, runs before TearDown clears the
  // pointer.
  std::unique_ptr<Backend> Make() {
    error_.clear();
    return MakeParportBackend(kFakeCalls, error_);
  }

  FakeLibrary library_;
  std::string error_;
};

struct StatusRow {
  const char* name;
  // What the library's status read returns: line bits with busy inverted, or a negative error
  // code.
  int library;
  uint8_t raw;
};
class StatusByteTest : public ::testing::TestWithParam<StatusRow> {};

TEST_P(StatusByteTest, UndoesTheBusyInversion) {
  // Only bit 0x80 flips: nack, perror, select and nfault make 0x78, which becomes 0xF8. An error
  // code has to be caught before the flip, or its bits would pass for line states.
  EXPECT_EQ(RawStatusByte(GetParam().library), GetParam().raw);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StatusByteTest,
    ::testing::Values(StatusRow{"BusyShownIsRawLow", S1284_BUSY, 0x00},
                      StatusRow{"NotBusyShownIsRawHigh", 0x00, 0x80},
                      StatusRow{"OtherLinesPassUnchanged",
                                S1284_NACK | S1284_PERROR | S1284_SELECT | S1284_NFAULT, 0xF8},
                      StatusRow{"AllLinesHigh", 0x7F, 0xFF},
                      StatusRow{"ErrorReadsZero", E1284_NOTAVAIL, 0x00}),
    testing_support::RowName());

// Which port and register an address reaches, with ports at 0x378 and 0x278.
struct MappingRow {
  const char* name;
  uint16_t address;
  int port;  // index of the port that must see the write, or -1 for none
};
class ParportMappingTest : public ParportTest, public ::testing::WithParamInterface<MappingRow> {};

TEST_P(ParportMappingTest, WritesReachThePortWhoseBaseItIs) {
  AddPort(0x378);
  AddPort(0x278, "/dev/parport1");
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  backend->Out(GetParam().address, 0x5A);
  for (int i = 0; i < 2; ++i) {
    // The port named by the row must hold exactly one byte and the other none; -1 matches neither
    // index, so both must stay empty.
    const std::vector<int> expected =
        i == GetParam().port ? std::vector<int>{0x5A} : std::vector<int>{};
    EXPECT_EQ(library_.ports[i].written, expected) << "port " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ParportMappingTest,
                         ::testing::Values(MappingRow{"FirstBase", 0x378, 0},
                                           MappingRow{"SecondBase", 0x278, 1},
                                           MappingRow{"StatusIsReadOnly", 0x379, -1},
                                           MappingRow{"NoPortThere", 0x3BC, -1},
                                           MappingRow{"SimulatedAddress", 0x40, -1}),
                         testing_support::RowName());

TEST_F(ParportTest, ReadsGiveTheLatchTheRawStatusAndZeroElsewhere) {
  FakePort& first = AddPort(0x3BC);
  first.dataResult = 0x42;
  // 0x80 and 0x10 make 0x90 as the library gives it; with busy flipped back, the read at 0x3BD is
  // 0x10.
  first.status = S1284_BUSY | S1284_SELECT;  // busy line high
  FakePort& second = AddPort(0x378, "/dev/parport1");
  second.dataResult = -1;  // cannot read its data lines back
  // 0x40 with busy clear reads back as 0xC0 at 0x379.
  second.status = S1284_NACK;
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  EXPECT_EQ(backend->In(0x3BC), 0x42);
  EXPECT_EQ(backend->In(0x3BD), 0x10);
  EXPECT_EQ(backend->In(0x378), 0x00) << "nothing written yet";
  backend->Out(0x378, 0xC3);
  EXPECT_EQ(backend->In(0x378), 0xC3) << "the last byte written stands in for the latch";
  EXPECT_EQ(backend->In(0x379), 0xC0);
  // No port has this base, so the read gives 0 and reaches neither fake.
  EXPECT_EQ(backend->In(0x278), 0x00);
}

TEST_F(ParportTest, ClaimsOnceAndReleasesAtTheEnd) {
  FakePort& port = AddPort(0x378);
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  EXPECT_TRUE(port.claimed);
  EXPECT_EQ(port.openFlags, F1284_EXCL) << "shared with lp, a claim could wait for ever";
  // One write, one status read and one data read follow, and the claim count must stay at the one
  // made when the backend was built.
  backend->Out(0x378, 1);
  backend->In(0x379);
  backend->In(0x378);
  EXPECT_EQ(port.claims, 1);
  EXPECT_EQ(library_.freed, 0) << "the list holds the ports while they are in use";
  // Destroying the backend has to release the port, close it and free the list; the checks below
  // cover all three.
  backend.reset();
  EXPECT_FALSE(port.claimed);
  EXPECT_FALSE(port.open);
  EXPECT_EQ(library_.freed, 1);
}

TEST_F(ParportTest, SkipsAPortItCannotUseWhenAnotherServes) {
  FakePort& held = AddPort(0x378);
  // E1284_SYS says the reason is in errno, so the two are scripted together.
  held.claimResult = E1284_SYS;
  held.claimErrno = EBUSY;
  FakePort& free = AddPort(0x278, "/dev/parport1");
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  EXPECT_FALSE(held.open) << "a port that cannot be claimed is closed again";
  backend->Out(0x378, 7);
  // The write to 0x378 is dropped and not redirected: only the byte 8 arrives, at the port that
  // was claimed.
  backend->Out(0x278, 8);
  EXPECT_TRUE(held.written.empty());
  EXPECT_EQ(free.written, std::vector<int>{8});
}

// A marker of its own, because base 0 is a case in the table: a port that is listed but has no
// address.
constexpr unsigned long kNoPort = ~0UL;

struct RefusalRow {
  const char* name;
  bool kernelLists;
  int findResult;
  unsigned long base;  // kNoPort: the list is empty
  int openResult, openErrno, claimResult, claimErrno;
  std::vector<std::string> said;  // parts of the message
};
class ParportRefusalTest : public ParportTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(ParportRefusalTest, RefusesWithAClearMessage) {
  const RefusalRow& row = GetParam();
  // In the row where this is false, the fake port would open and claim without error, so the
  // refusal can come only from the kernel's answer.
  library_.kernelLists = row.kernelLists;
  library_.findResult = row.findResult;
  if (row.base != kNoPort) {
    FakePort& port = AddPort(row.base);
    port.openResult = row.openResult;
    port.openErrno = row.openErrno;
    port.claimResult = row.claimResult;
    port.claimErrno = row.claimErrno;
  }
  EXPECT_EQ(Make(), nullptr);
  EXPECT_NE(error_.find("RAVELIO_BACKEND=parport"), std::string::npos) << error_;
  for (const std::string& part : row.said) {
    EXPECT_NE(error_.find(part), std::string::npos) << "missing \"" << part << "\" in: " << error_;
  }
  // Covers the row where open succeeds and the claim fails: the backend must close that port
  // before it gives up.
  for (const FakePort& port : library_.ports) {
    EXPECT_FALSE(port.open) << "a refused port stays open";
  }
  // A list exists only after a successful find, and then it must be freed exactly once even though
  // no backend was made.
  if (row.findResult == E1284_OK && row.kernelLists) {
    EXPECT_EQ(library_.freed, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParportRefusalTest,
    ::testing::Values(
        RefusalRow{"KernelKnowsNoPort",
                   false,
                   E1284_OK,
                   0x378,
                   0,
                   0,
                   0,
                   0,
                   {"no printer port", "/proc/sys/dev/parport",
                    "On a PC with a printer port, the modules parport_pc and ppdev drive it",
                    "a Raspberry Pi among them, have none"}},
        RefusalRow{"ListingFails", true, E1284_NOMEM, kNoPort, 0, 0, 0, 0, {"out of memory"}},
        RefusalRow{"ListIsEmpty", true, E1284_OK, kNoPort, 0, 0, 0, 0, {"no printer port"}},
        RefusalRow{"PortWithoutAddress", true, E1284_OK, 0, 0, 0, 0, 0, {"no printer port"}},
        RefusalRow{"NoPermission",
                   true,
                   E1284_OK,
                   0x378,
                   E1284_INIT,
                   EACCES,
                   0,
                   0,
                   {"0x378", "/dev/parport0", "Permission denied", "lp group"}},
        RefusalRow{"LpDriverHoldsIt",
                   true,
                   E1284_OK,
                   0x378,
                   E1284_OK,
                   0,
                   E1284_SYS,
                   EBUSY,
                   {"0x378", "claimed", "lp"}}),
    testing_support::RowName());

// libieee1284 is loaded only for this backend; a machine without it gets a message that names the
// package, and every routine the backend calls is bound when it is there.
TEST(Ieee1284Loading, AMissingLibraryIsNamedWithItsPackage) {
  std::string error;
  // The made-up file name makes loading fail on every machine, whether or not the real library is
  // installed.
  EXPECT_EQ(LoadIeee1284Calls("libieee1284-not-here.so.3", error), nullptr);
  EXPECT_NE(error.find("libieee1284-not-here.so.3"), std::string::npos) << error;
  EXPECT_NE(error.find("libieee1284-3"), std::string::npos) << error;
}

TEST(Ieee1284Loading, TheSystemLibraryGivesEveryRoutine) {
  std::string error;
  const Ieee1284Calls* calls = SystemIeee1284Calls(error);
  // A machine without the library skips this test instead of failing it.
  if (!calls) GTEST_SKIP() << error;
  // The routines differ in type, so each is cast to a plain pointer to be checked in one loop.
  for (const void* routine :
       {reinterpret_cast<const void*>(calls->findPorts),
        reinterpret_cast<const void*>(calls->freePorts), reinterpret_cast<const void*>(calls->open),
        reinterpret_cast<const void*>(calls->close), reinterpret_cast<const void*>(calls->claim),
        reinterpret_cast<const void*>(calls->release),
        reinterpret_cast<const void*>(calls->readData),
        reinterpret_cast<const void*>(calls->writeData),
        reinterpret_cast<const void*>(calls->readStatus),
        reinterpret_cast<const void*>(calls->kernelListsPorts)}) {
    EXPECT_NE(routine, nullptr);
  }
  // A second call must return the same table, so pointers handed out earlier stay in use.
  EXPECT_EQ(SystemIeee1284Calls(error), calls) << "loaded once";
}

}  // namespace
}  // namespace ravelio
