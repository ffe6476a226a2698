// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/system_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/testing/row_name.h"

namespace ravelio {
namespace {

namespace fs = std::filesystem;

// A small tree in the shape of /proc, /sys and /dev, made fresh for each test.
class FakeTree : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so test runs going on at once don't
  // share a tree. Clearing it first drops what a crashed run with the same process id may have
  // left.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ravelio-probes-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // GoogleTest calls this after a failed ASSERT too, so a failing test leaves no folder behind.
  void TearDown() override { fs::remove_all(root_); }

  // The probes take this as their first argument and look up paths such as /proc under it. Link
  // targets and the node argument stay without it, as on a real system.
  std::string Root() const { return root_.string(); }
  // The path must begin with a slash, which substr(1) drops: joining root_ with an absolute
  // "/proc/uptime" would give "/proc/uptime" itself, on the real system.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path.substr(1)).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before a probe reads it.
    std::ofstream(root_ / path.substr(1)) << text;
  }
  // The target is stored as given and need not exist, which allows targets such as
  // "anon_inode:gpio-line". A second link at the same path throws.
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories((root_ / path.substr(1)).parent_path());
    fs::create_symlink(target, root_ / path.substr(1));
  }
  // A process with its name and the files its descriptors 0, 1, ... lead to.
  void Process(int pid, const std::string& name, const std::vector<std::string>& files) {
    const std::string dir = "/proc/" + std::to_string(pid);
    Write(dir + "/comm", name + "\n");
    // Made apart from the links, so that a process with no open files still has an fd folder.
    fs::create_directories(root_ / dir.substr(1) / "fd");
    for (size_t fd = 0; fd < files.size(); ++fd) {
      Link(dir + "/fd/" + std::to_string(fd), files[fd]);
    }
  }

  fs::path root_;
};

TEST_F(FakeTree, NodeHoldersAreTheOtherProcessesWithTheNodeOpen) {
  const std::string node = "/dev/bus/usb/001/004";
  // Process 300 is expected after 42: the holders come in numeric order, where sorting the folder
  // names as text would put "300" first.
  Process(300, "minicom", {"/dev/pts/1", node});
  Process(42, "lampmeter", {node});
  // The first path is the node's plus one character and the second is the node's less its last
  // one, so a prefix match in either direction would wrongly report bash.
  Process(77, "bash", {"/dev/bus/usb/001/0045", "/dev/bus/usb/001/00"});  // near misses
  // Has the node open like the others, but is left out because its pid is the one passed as the
  // last argument.
  Process(500, "self", {node});
  Write("/proc/self/comm", "self\n");  // not a pid
  Write("/proc/uptime", "1.0 1.0\n");
  const std::vector<Holder> holders = NodeHolders(Root(), node, 500);
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0].pid, 42);
  EXPECT_EQ(holders[0].name, "lampmeter");
  EXPECT_EQ(holders[1].pid, 300);
  EXPECT_EQ(HolderWords(holders), "42 (lampmeter) and 300 (minicom)");
  EXPECT_TRUE(NodeHolders(Root(), "/dev/bus/usb/001/005", 500).empty());
  // A tree without /proc gives an empty list, just as a node nobody holds does.
  EXPECT_TRUE(NodeHolders(Root() + "/nothing-here", node, 500).empty());
}

TEST_F(FakeTree, GpioLineHoldersComeFromTheFdinfoOfLineRequests) {
  // Descriptors 1 and 2 are requests on different chips, so this one process must show up under
  // each chip with that chip's lines alone.
  Process(10, "lampmeter", {"/dev/null", "anon_inode:gpio-line", "anon_inode:gpio-line"});
  Write("/proc/10/fdinfo/1",
        "pos:\t0\nflags:\t02\ngpio-chip:\tgpiochip0\ngpio-line:\t17\n"
        "gpio-line:\t5\n");
  Write("/proc/10/fdinfo/2", "pos:\t0\ngpio-chip:\tgpiochip1\ngpio-line:\t3\n");
  // An old kernel's fdinfo names no lines; an eventfd is no line request.
  Process(11, "gpioset", {"anon_inode:gpio-line", "anon_inode:[eventfd]"});
  Write("/proc/11/fdinfo/0", "pos:\t0\nflags:\t02\n");
  Write("/proc/11/fdinfo/1", "gpio-chip:\tgpiochip0\ngpio-line:\t4\n");
  Process(12, "self", {"anon_inode:gpio-line"});
  Write("/proc/12/fdinfo/0", "gpio-chip:\tgpiochip0\ngpio-line:\t22\n");

  const std::vector<LineHolder> holders = GpioLineHolders(Root(), "gpiochip0", 12);
  // Process 11 yields no line and process 12 is the caller's own pid, which leaves process 10.
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].holder.pid, 10);
  EXPECT_EQ(holders[0].holder.name, "lampmeter");
  // Lines keep the order of the fdinfo text, 17 before 5, and are not sorted.
  EXPECT_EQ(holders[0].lines, (std::vector<unsigned>{17, 5}));
  const std::vector<LineHolder> other = GpioLineHolders(Root(), "gpiochip1", 12);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].lines, (std::vector<unsigned>{3}));
}

TEST_F(FakeTree, AUsbDevicesDriversAndPortAreFoundByBusAndDevice) {
  const std::string devices = "/sys/bus/usb/devices/";
  // Device number 4 is on both buses, so a lookup that ignored the bus could take 2-1 for 1-1.
  for (const auto& [name, bus, devnum] :
       {std::tuple{"usb1", "1", "1"}, std::tuple{"1-1", "1", "4"}, std::tuple{"2-1", "2", "4"}}) {
    Write(devices + name + "/busnum", std::string(bus) + "\n");
    Write(devices + name + "/devnum", std::string(devnum) + "\n");
  }
  // The link leads nowhere in this tree, so the driver's name has to come from the last part of
  // the link's text, not from following it. The digit after the dot is the interface number, the
  // last argument of UsbInterfaceDriver.
  Link(devices + "1-1:1.0/driver", "../../../../../../bus/usb/drivers/ftdi_sio");
  Link(devices + "1-1:1.1/driver", "../../../../../../bus/usb/drivers/usbfs");
  Write(devices + "2-1:1.0/bInterfaceNumber", "00\n");  // no driver bound
  EXPECT_EQ(UsbInterfaceDriver(Root(), 1, 4, 0), "ftdi_sio");
  EXPECT_EQ(UsbInterfaceDriver(Root(), 1, 4, 1), "usbfs");
  EXPECT_EQ(UsbInterfaceDriver(Root(), 2, 4, 0), "");
  EXPECT_EQ(UsbInterfaceDriver(Root(), 1, 5, 0), "") << "no such device";
  // The port path stays with the port; the device number changes with each plug.
  EXPECT_EQ(UsbPortPath(Root(), 1, 4), "1-1");
  EXPECT_EQ(UsbPortPath(Root(), 1, 1), "") << "a root hub is on no port";
  // The reverse of UsbPortPath: from the port to the device number now there, with 0 for none.
  EXPECT_EQ(UsbDeviceAtPort(Root(), "2-1"), 4);
  EXPECT_EQ(UsbDeviceAtPort(Root(), "1-2"), 0) << "nothing plugged in there";
  EXPECT_EQ(UsbDeviceAtPort(Root(), "../../../sys"), 0);
}

TEST_F(FakeTree, ANodesOwnerGroupAndModeAreRead) {
  Write("/dev/ttyACM0", "");
  // Set explicitly because the umask shapes a new file's mode. The set-group-ID bit in 02660 shows
  // that bits above 0777 are kept, while the comparison below needs the file type bits gone.
  ASSERT_EQ(chmod((root_ / "dev/ttyACM0").c_str(), 02660), 0);
  const std::optional<NodeOwner> owner = ReadNodeOwner(Root(), "/dev/ttyACM0");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->user, getuid());
  EXPECT_EQ(owner->group, getgid());
  EXPECT_EQ(owner->mode, 02660u);
  EXPECT_FALSE(ReadNodeOwner(Root(), "/dev/ttyACM1"));
  // The test may run as root, who may open anything: only a missing node is refused then.
  const std::optional<Refusal> missing = NodeRefusal(Root(), "/dev/ttyACM1");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->why, "/dev/ttyACM1 cannot be reached (No such file or directory)");
}

TEST(GroupMembership, IsNowOnlyAfterLoggingInAgainOrNot) {
  // The groups the process holds now, against those a new login would give: 20 is in both, 997
  // only in the second, 46 in neither.
  const std::vector<gid_t> now = {1000, 20};
  const std::vector<gid_t> login = {1000, 20, 997};
  EXPECT_EQ(GroupMembership(20, now, login), Membership::kNow);
  EXPECT_EQ(GroupMembership(997, now, login), Membership::kAfterLogin);
  EXPECT_EQ(GroupMembership(46, now, login), Membership::kNo);
}

// Who may open a node, as the refusal says it, and whether joining its group would help.
struct RefusalRow {
  const char* name;
  // In the order user, group, mode: {0, 64999, 0660} reads as root:gid 64999 with mode 0660.
  NodeOwner owner;
  // Decides the advice only where the group may both read and write: kNo says to join, kAfterLogin
  // to log in again, and kNow gives none.
  Membership membership;
  const char* why;     // after "NODE belongs to "
  const char* advice;  // the start of the advice; "" for none
};
// GoogleTest finds this by argument lookup and prints the row's name in messages instead of its
// raw bytes.
void PrintTo(const RefusalRow& row, std::ostream* out) {
  *out << row.name;
}

class RefusalWordsTest : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(RefusalWordsTest, SayWhoMayOpenTheNodeAndHowToBeLetIn) {
  const RefusalRow& row = GetParam();
  const Refusal refusal = NodeRefusalWords("/dev/x", row.owner, "bob", row.membership, false);
  EXPECT_EQ(refusal.why, "/dev/x belongs to " + std::string(row.why) + ", not this user (bob)");
  // Compares only as much of the advice as the row gives. An empty row text would match any
  // advice, so the next check also requires both to be empty or neither.
  EXPECT_EQ(refusal.groupAdvice.substr(0, std::string(row.advice).size()), row.advice);
  EXPECT_EQ(refusal.groupAdvice.empty(), std::string(row.advice).empty()) << refusal.groupAdvice;
}

// Group ids no test machine gives a name: 64999 and 64998.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusalWordsTest,
    ::testing::Values(
        RefusalRow{"RootsAlone",
                   {0, 0, 0644},
                   Membership::kNo,
                   "root:root with mode 0644, so only root may open it",
                   ""},
        RefusalRow{"RootsGroupIsNoGroupToJoin",
                   {0, 0, 0660},
                   Membership::kNo,
                   "root:root with mode 0660, so only root and the group root may open it",
                   ""},
        RefusalRow{"AGroupToJoin",
                   {0, 64999, 0660},
                   Membership::kNo,
                   "root:gid 64999 with mode 0660, so only root and the group gid 64999 may open "
                   "it",
                   "Join the group (sudo adduser $USER gid 64999), then log out and back in."},
        RefusalRow{"JoinedSinceLoggingIn",
                   {0, 64999, 0660},
                   Membership::kAfterLogin,
                   "root:gid 64999 with mode 0660, so only root and the group gid 64999 may open "
                   "it",
                   "This user joined the group gid 64999 since logging in: log out and back in"},
        RefusalRow{"InTheGroupAlready",
                   {0, 64999, 0660},
                   Membership::kNow,
                   "root:gid 64999 with mode 0660, so only root and the group gid 64999 may open "
                   "it",
                   ""},
        RefusalRow{"AGroupThatMayOnlyWrite",
                   {0, 64998, 0620},
                   Membership::kNo,
                   "root:gid 64998 with mode 0620, so only root and the group gid 64998 may open "
                   "it",
                   ""},
        RefusalRow{"Everyone",
                   {0, 0, 0666},
                   Membership::kNo,
                   "root:root with mode 0666, so only everyone may open it",
                   ""}),
    testing_support::RowName());

TEST(UserAndGroupNames, AreTheSystemsOrTheNumber) {
  EXPECT_EQ(UserName(0), "root");
  EXPECT_EQ(GroupName(0), "root");
  // An id without a name becomes its number behind "uid" or "gid", the same form the refusal rows
  // expect. A machine that names 64999 would fail both.
  EXPECT_EQ(UserName(64999), "uid 64999");
  EXPECT_EQ(GroupName(64999), "gid 64999");
}

}  // namespace
}  // namespace ravelio
