// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/system_probes.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ravelio {

namespace {

// Finds out who holds a device node, GPIO line or USB interface and who may open a node, by
// reading /proc, /sys and the user database, and words the answer for the user. The small readers
// at the top give an empty result on failure, so entries that vanish during a scan do not stop it.
// The root argument is put before the paths that are read, while user and group lookups ignore it.
// NodeRefusal ties the second half together: it tests access, gathers owner, access list and
// memberships, and hands them to NodeRefusalWords.
std::string ReadLine(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return {};
  // Holds 255 characters and the terminator; a longer line is cut there.
  char text[256] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!read) return {};
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

// Reads until nothing more comes instead of asking for the size first, since files under /proc
// report a size of 0.
std::string ReadWhole(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return {};
  std::string text;
  char chunk[512];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

std::string LinkTarget(const std::string& path) {
  char target[512] = {};
  // readlink adds no terminator, so the returned length bounds the string. A target longer than
  // 511 bytes is cut without an error.
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool IsNumber(const std::string& text) {
  // At most nine digits, so the largest value, 999999999, fits an int and atoi cannot overflow.
  return !text.empty() && text.size() < 10 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The pids of /proc, smallest first, without self.
std::vector<int> Processes(const std::string& root, int self) {
  std::vector<int> pids;
  for (const std::string& name : Entries(root + "/proc")) {
    if (IsNumber(name) && std::atoi(name.c_str()) != self) pids.push_back(std::atoi(name.c_str()));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

Holder HolderOf(const std::string& root, int pid) {
  // The name is empty when the process ended after its folder was listed.
  return {pid, ReadLine(root + "/proc/" + std::to_string(pid) + "/comm")};
}

}  // namespace

std::optional<NodeOwner> ReadNodeOwner(const std::string& root, const std::string& node) {
  struct stat info {};
  if (stat((root + node).c_str(), &info) != 0) return std::nullopt;
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
  return NodeOwner{info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
}

// A process counts once, however many descriptors it has on the node. The link text is compared
// with node alone, without root, so node must be spelled as the links give it.
std::vector<Holder> NodeHolders(const std::string& root, const std::string& node, int self) {
  std::vector<Holder> holders;
  for (const int pid : Processes(root, self)) {
    const std::string fds = root + "/proc/" + std::to_string(pid) + "/fd";
    const std::vector<std::string> entries = Entries(fds);  // none for another user's program
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const std::string& fd) { return LinkTarget(fds + "/" + fd) == node; })) {
      holders.push_back(HolderOf(root, pid));
    }
  }
  return holders;
}

std::vector<LineHolder> GpioLineHolders(const std::string& root, const std::string& chip,
                                        int self) {
  std::vector<LineHolder> holders;
  for (const int pid : Processes(root, self)) {
    const std::string process = root + "/proc/" + std::to_string(pid);
    // One entry gathers the lines of all the descriptors of a process; it is kept only if at least
    // one line was found.
    LineHolder found{HolderOf(root, pid), {}};
    for (const std::string& fd : Entries(process + "/fd")) {
      // Line descriptors have no path and share this one link text, so the chip and line numbers
      // must come from fdinfo.
      if (LinkTarget(process + "/fd/" + fd) != "anon_inode:gpio-line") continue;
      const std::string info = ReadWhole(process + "/fdinfo/" + fd);
      // "gpio-chip:\tgpiochip0" then one "gpio-line:\t17" a line.
      size_t at = 0;
      // Starts false for each descriptor, so a line number counts only after a matching chip line.
      // For chip "gpiochip0", the text "gpio-chip:\tgpiochip0" then "gpio-line:\t17" adds 17.
      bool onChip = false;
      while (at < info.size()) {
        size_t end = info.find('\n', at);
        if (end == std::string::npos) end = info.size();
        const std::string line = info.substr(at, end - at);
        // A last line without a newline puts this past the end of the text, which ends the loop.
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        // When the value is all blanks the search gives npos, and the erase empties it.
        value.erase(0, value.find_first_not_of(" \t"));
        if (key == "gpio-chip") onChip = value == chip;
        if (key == "gpio-line" && onChip && IsNumber(value)) {
          found.lines.push_back(static_cast<unsigned>(std::atoi(value.c_str())));
        }
      }
    }
    if (!found.lines.empty()) holders.push_back(std::move(found));
  }
  return holders;
}

// Three holders read "12 (a), 15 (b) and 20 (c)", two read "12 (a) and 15 (b)", and none gives an
// empty string.
std::string HolderWords(std::span<const Holder> holders) {
  std::string words;
  for (size_t i = 0; i < holders.size(); ++i) {
    if (i > 0) words += i + 1 == holders.size() ? " and " : ", ";
    words += std::to_string(holders[i].pid) + " (" + holders[i].name + ")";
  }
  return words;
}

std::string UsbInterfaceDriver(const std::string& root, int bus, int address, int interfaceNumber) {
  const std::string devices = root + "/sys/bus/usb/devices/";
  const std::vector<std::string> names = Entries(devices);
  std::string device;
  for (const std::string& name : names) {
    if (name.find(':') != std::string::npos) continue;  // an interface
    if (std::atoi(ReadLine(devices + name + "/busnum").c_str()) == bus &&
        std::atoi(ReadLine(devices + name + "/devnum").c_str()) == address) {
      device = name;
    }
  }
  if (device.empty()) return {};
  // Its interfaces are DEVICE:CONFIGURATION.INTERFACE.
  const std::string suffix = "." + std::to_string(interfaceNumber);
  for (const std::string& name : names) {
    // The colon keeps device 1-1 from matching 1-1.2:1.0, and the dot in the suffix keeps
    // interface 1 from matching 1-1:1.11.
    if (name.rfind(device + ":", 0) != 0 || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string target = LinkTarget(devices + name + "/driver");
    // Keeps the part after the last slash. With no driver bound the target is empty, rfind gives
    // npos, and npos + 1 wraps to 0, so the result is empty too.
    return target.substr(target.rfind('/') + 1);
  }
  return {};
}

// The name found, such as 1-1.2, describes the place in the bus tree, so it stays the same when a
// replugged device gets a new address. UsbDeviceAtPort goes the other way.
std::string UsbPortPath(const std::string& root, int bus, int address) {
  const std::string devices = root + "/sys/bus/usb/devices/";
  for (const std::string& name : Entries(devices)) {
    // Interfaces have a colon; root hubs (usb1) are on no port.
    if (name.find(':') != std::string::npos || name.find('-') == std::string::npos) continue;
    if (std::atoi(ReadLine(devices + name + "/busnum").c_str()) == bus &&
        std::atoi(ReadLine(devices + name + "/devnum").c_str()) == address) {
      return name;
    }
  }
  return {};
}

int UsbDeviceAtPort(const std::string& root, const std::string& port) {
  // A slash would lead to a folder other than a direct entry of the device list. 0 means no
  // device, as USB device addresses start at 1.
  if (port.empty() || port.find('/') != std::string::npos) return 0;
  return std::atoi(ReadLine(root + "/sys/bus/usb/devices/" + port + "/devnum").c_str());
}

std::string UserName(uid_t user) {
  const passwd* entry = getpwuid(user);
  // The name is copied into the returned string, because the next lookup may overwrite the entry.
  return entry ? entry->pw_name : "uid " + std::to_string(user);
}

std::string GroupName(gid_t group) {
  const struct group* entry = getgrgid(group);
  return entry ? entry->gr_name : "gid " + std::to_string(group);
}

Membership GroupMembership(gid_t group, std::span<const gid_t> processGroups,
                           std::span<const gid_t> loginGroups) {
  const auto in = [group](std::span<const gid_t> groups) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
  };
  // The process's own groups are tested first, so a group in both lists gives kNow.
  if (in(processGroups)) return Membership::kNow;
  return in(loginGroups) ? Membership::kAfterLogin : Membership::kNo;
}

Membership SystemGroupMembership(gid_t group) {
  // The first call only asks for the count. The extra element keeps the vector from being empty,
  // and the next call leaves it out of the size it passes.
  std::vector<gid_t> now(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)) + 1);
  const int count = getgroups(static_cast<int>(now.size()) - 1, now.data());
  now.resize(static_cast<size_t>(std::max(count, 0)));
  // The list from getgroups need not include the effective group.
  now.push_back(getegid());
  std::vector<gid_t> login;
  if (const passwd* user = getpwuid(getuid())) {
    int size = 64;
    login.resize(static_cast<size_t>(size));
    // A negative result means 64 places were too few; size then holds the number needed for the
    // second call.
    if (getgrouplist(user->pw_name, user->pw_gid, login.data(), &size) < 0) {
      login.resize(static_cast<size_t>(size));
      getgrouplist(user->pw_name, user->pw_gid, login.data(), &size);
    }
    login.resize(static_cast<size_t>(std::max(size, 0)));
  }
  return GroupMembership(group, now, login);
}

std::string JoinGroupAdvice(const std::string& group, Membership membership) {
  switch (membership) {
    case Membership::kNow:
      return {};
    case Membership::kAfterLogin:
      return "This user joined the group " + group +
             " since logging in: log out and back in (or reboot) to be let in.";
    case Membership::kNo:
      break;
  }
  return "Join the group (sudo adduser $USER " + group + "), then log out and back in.";
}

Refusal NodeRefusalWords(const std::string& node, const NodeOwner& owner,
                         const std::string& userName, Membership membership, bool accessList) {
  char mode[8];
  // The mode is at most 07777, so four octal digits and the terminator fit.
  std::snprintf(mode, sizeof mode, "%04o", owner.mode);
  const std::string ownerName = UserName(owner.user);
  const std::string groupName = GroupName(owner.group);
  std::string who;
  if (owner.mode & S_IWUSR) who = ownerName;
  // Joining the group helps only if it may both read and write, which is what NodeRefusal tests
  // for.
  const bool groupMay = (owner.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (owner.mode & S_IWGRP) who += (who.empty() ? "the group " : " and the group ") + groupName;
  // Replaces the owner and group gathered so far. Mode 0660 with root:dialout gives "root and the
  // group dialout".
  if (owner.mode & S_IWOTH) who = "everyone";
  if (who.empty()) who = "root";
  if (accessList) who += " and the users its access list names (getfacl " + node + ")";
  Refusal refusal;
  refusal.why = node + " belongs to " + ownerName + ":" + groupName + " with mode " + mode +
                ", so only " + who + " may open it, not this user (" + userName + ")";
  // Root's own group is no group to join.
  if (groupMay && owner.group != 0) refusal.groupAdvice = JoinGroupAdvice(groupName, membership);
  return refusal;
}

std::optional<Refusal> NodeRefusal(const std::string& root, const std::string& node) {
  const std::string path = root + node;
  // access checks with the real user and group, not the effective ones.
  if (access(path.c_str(), R_OK | W_OK) == 0) return std::nullopt;
  // Saved at once, since the calls that follow may change errno.
  const int why = errno;
  const std::optional<NodeOwner> owner = ReadNodeOwner(root, node);
  if (!owner) return Refusal{node + " cannot be reached (" + std::strerror(why) + ")", {}};
  // A size of 0 asks only for the attribute's length; a missing attribute gives -1 and so counts
  // as no access list.
  const bool accessList = getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
  return NodeRefusalWords(node, *owner, UserName(getuid()), SystemGroupMembership(owner->group),
                          accessList);
}

}  // namespace ravelio
