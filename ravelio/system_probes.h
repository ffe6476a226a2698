// SPDX-License-Identifier: GPL-3.0-or-later
// What the system tells about a device node, read from /dev, /sys and /proc: whose it is, who
// holds it, which kernel driver has a USB interface, and the names of users and groups. Every
// probe reads under a root folder ("" for the running system), so that tests can give it a small
// fake tree. The backends build their messages about rights and holders from these.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravelio {

// A node's owner, group and permission bits, as stat gives them.
struct NodeOwner {
  uid_t user = 0;
  gid_t group = 0;
  unsigned mode = 0;  // the low twelve bits of st_mode
};

// stat of root + node; nullopt, with errno set, when it cannot be reached.
std::optional<NodeOwner> ReadNodeOwner(const std::string& root, const std::string& node);

// A process, as /proc names it.
struct Holder {
  int pid = 0;
  std::string name;  // /proc/PID/comm
};

// The processes other than self that hold node open, in the order of their pids; only those
// whose /proc/PID/fd this process may read (a user's own programs, or all of them for root).
std::vector<Holder> NodeHolders(const std::string& root, const std::string& node, int self);

// A process that holds lines of a GPIO chip, and which.
struct LineHolder {
  Holder holder;
  std::vector<unsigned> lines;  // offsets on the chip
};

// The processes other than self that hold lines of the GPIO chip chip ("gpiochip0") through a
// line request, from the fdinfo of its descriptor (the "gpio-chip:" and "gpio-line:" entries,
// which Debian 12's kernel writes); empty where the kernel writes none.
std::vector<LineHolder> GpioLineHolders(const std::string& root, const std::string& chip, int self);

// "1234 (minicom)", "1234 (minicom) and 99 (lampmeter)".
std::string HolderWords(std::span<const Holder> holders);

// The kernel driver bound to interface interfaceNumber of the USB device at bus/address, from
// /sys/bus/usb/devices; empty for none ("usbfs" while a program holds it).
std::string UsbInterfaceDriver(const std::string& root, int bus, int address, int interfaceNumber);

// The USB port path of the device at bus/address ("1-1.2", the name /sys/bus/usb/devices gives
// it), which stays the same while the device is plugged in at that port; empty for none.
std::string UsbPortPath(const std::string& root, int bus, int address);
// The device number of the device plugged in at a port path now, 0 for none.
int UsbDeviceAtPort(const std::string& root, const std::string& port);

// The names the system gives a user and a group; "uid 1000", "gid 997" for an id it does not know.
std::string UserName(uid_t user);
std::string GroupName(gid_t group);

// Whether this process's user is in a group: in this process's groups now, or only in the
// groups of a new login (joined since the session began), or not at all.
enum class Membership { kNow, kAfterLogin, kNo };
Membership GroupMembership(gid_t group, std::span<const gid_t> processGroups,
                           std::span<const gid_t> loginGroups);
// The same for this process (getgroups) and the groups its user's next login gets (getgrouplist).
Membership SystemGroupMembership(gid_t group);

// What to do to be let into a group: join it, or, for a user who joined it since logging in,
// log out and back in; empty when the user is in it now.
std::string JoinGroupAdvice(const std::string& group, Membership membership);

// Why this process may not open a node for reading and writing, and what would let it in.
struct Refusal {
  std::string why;          // "/dev/bus/usb/001/004 belongs to root:plugdev with mode 0660, ..."
  std::string groupAdvice;  // JoinGroupAdvice, where the node's group may write it; else empty
};

// The refusal of root + node for this process; nullopt when it may open it.
std::optional<Refusal> NodeRefusal(const std::string& root, const std::string& node);

// The same in words, for a node whose owner is known and a user user (named userName).
Refusal NodeRefusalWords(const std::string& node, const NodeOwner& owner,
                         const std::string& userName, Membership membership, bool accessList);

}  // namespace ravelio
