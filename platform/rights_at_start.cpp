// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rights_at_start.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/raised_rights.h"
#include "platform/trusted_place.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace platform {

namespace {

// Spends a capability granted to the program file on I/O ports, then strips the process of its
// capabilities before the rest of the program runs. UseRightsAtStart drives it: set-id processes
// are turned away first, then the status file tells whether there is anything to give up. The
// program's place is judged before a port is taken, and ports are taken before the drop, because
// the kernel would refuse them afterwards. The status file is then read again, so success rests on
// what the kernel reports as well as on the calls' return values.
constexpr uint64_t kRawIo = uint64_t{1} << CAP_SYS_RAWIO;

// 0, or -1 and errno; ENOSYS where the processor has no I/O ports.
int TakePorts(unsigned long from, unsigned long count) {
#if defined(__x86_64__) || defined(__i386__)
  // The kernel asks for the capability only when a permission is switched on, so ports granted
  // here stay usable after the drop.
  return ioperm(from, count, 1);
#else
  (void)from;
  (void)count;
  errno = ENOSYS;
  return -1;
#endif
}

// The ports as ranges of neighbours, each taken with one call.
struct PortRange {
  // Covers from to from + count - 1; a new range starts with a count of 1.
  uint16_t from;
  uint16_t count;
};
std::vector<PortRange> Ranges(std::span<const uint16_t> ports) {
  // Sorting puts neighbours next to each other, and a duplicate left in would match no range's end
  // and open a second one. {0x42, 0x40, 0x41, 0x41, 0x378} becomes {0x40, 3} and {0x378, 1}.
  std::vector<uint16_t> sorted(ports.begin(), ports.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<PortRange> ranges;
  for (const uint16_t port : sorted) {
    if (!ranges.empty() && ranges.back().from + ranges.back().count == port)
      ++ranges.back().count;
    else
      ranges.push_back({port, 1});
  }
  return ranges;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
  // The digits are a minimum width filled with zeros: kRawIo, bit 17, with 16 digits gives
  // 0000000000020000, the form the status file uses.
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string CapabilityText(uint64_t set) {
  // Only an exact match gets the name; one more bit in the set and the whole mask is shown
  // instead.
  if (set == kRawIo) return "the capability cap_sys_rawio";
  return "capabilities (CapPrm " + Hex(set, 16) + ")";
}

const char* const kInstall =
    "Install the copy as the user's guide shows (\"A program with raised rights\"): sudo install "
    "-d -m 0755 /opt/orvald-raw, sudo install -o root -m 0755 PROGRAM Ravelio.DLL "
    "/opt/orvald-raw/, then sudo setcap cap_sys_rawio+ep /opt/orvald-raw/PROGRAM.";

std::string InstallText(const char* program) {
  std::string text = kInstall;
  // The search is case-sensitive, so the quoted guide title keeps its "program" while the file
  // name and the setcap path are both filled in; 7 is the length of the placeholder.
  for (std::size_t at = text.find("PROGRAM"); at != std::string::npos; at = text.find("PROGRAM"))
    text.replace(at, 7, program);
  return text;
}

// Why a set-id process is refused; empty when it is none.
std::string WhySetId() {
  uid_t realUser, effectiveUser, savedUser;
  gid_t realGroup, effectiveGroup, savedGroup;
  // Ids that cannot be read count as a reason to refuse, not as a pass.
  if (getresuid(&realUser, &effectiveUser, &savedUser) != 0 ||
      getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0)
    return std::string("its user and group ids cannot be read: ") + std::strerror(errno);
  // The saved id counts too, since a process can switch its effective id back to it. Real 1000
  // with effective 0 is refused; root starting a root-owned setuid copy has three equal ids and
  // passes.
  if (effectiveUser != realUser || savedUser != realUser)
    return "setuid (it runs as uid " + std::to_string(effectiveUser) + " for uid " +
           std::to_string(realUser) + ")";
  if (effectiveGroup != realGroup || savedGroup != realGroup)
    return "setgid (it runs with gid " + std::to_string(effectiveGroup) + " for gid " +
           std::to_string(realGroup) + ")";
  return {};
}

// The first of the program file, the Ravelio.DLL beside it and the folders above them that a
// user other than root could change.
PlaceRefusal CheckProgramPlace() {
  PlaceRefusal refusal;
  char program[4096];
  // The link names the file really running, whatever argv[0] says. readlink writes no terminator,
  // so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    refusal.path = "/proc/self/exe";
    refusal.why = std::string("the program's own file cannot be found: ") + std::strerror(errno);
    return refusal;
  }
  const std::string self(program, static_cast<std::size_t>(length));
  std::string resolved;
  refusal = CheckTrustedPlace(self, PlaceOwners::kRootOnly, resolved);
  if (refusal.Refused()) return refusal;
  // Built from the resolved path, so the library is looked for beside the real file:
  // /opt/orvald-raw/x leads to /opt/orvald-raw/Ravelio.DLL.
  const std::string library = resolved.substr(0, resolved.find_last_of('/') + 1) + "Ravelio.DLL";
  struct stat info {};
  // lstat does not follow links, so a dangling link still counts as present and goes on to the
  // check.
  if (lstat(library.c_str(), &info) != 0) return {};  // nothing there: nothing to load
  return CheckTrustedPlace(library, PlaceOwners::kRootOnly, resolved);
}

// Drops every capability of every set and keeps the process from gaining any again.
bool DropCapabilities() {
  // EINVAL is accepted because a kernel without ambient capabilities has none to clear. Below, "&&
  // done" stands after each call, so a failed step does not keep the later ones from running.
  bool done = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL;
  // Pid 0 means the calling thread, and capset changes no other, so this has to run before threads
  // are started. Version 3 splits the 64-bit sets over two structures, and zeros in both empty the
  // effective, permitted and inheritable sets.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  done = syscall(SYS_capset, &header, none) == 0 && done;
  // Cannot be undone, and it is inherited: a later execve gains nothing from set-id bits or file
  // capabilities.
  done = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && done;
  return done;
}

}  // namespace

ProcessRights ReadProcessRights(const char* statusPath) {
  ProcessRights rights;
  std::ifstream status(statusPath);
  std::string line;
  int found = 0;
  while (std::getline(status, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view name = std::string_view(line).substr(0, colon);
    const std::string value = line.substr(colon + 1);
    uint64_t* set = name == "CapInh"   ? &rights.inheritable
                    : name == "CapPrm" ? &rights.permitted
                    : name == "CapEff" ? &rights.effective
                    : name == "CapAmb" ? &rights.ambient
                                       : nullptr;
    // The value is hexadecimal after a tab, which strtoull skips: "0000000000020000" becomes
    // kRawIo.
    if (set) {
      *set = std::strtoull(value.c_str(), nullptr, 16);
      ++found;
    } else if (name == "NoNewPrivs") {
      rights.noNewPrivileges = std::strtoul(value.c_str(), nullptr, 10) == 1;
      ++found;
    }
  }
  // Four capability sets and NoNewPrivs make five; with one missing, its field would hold a
  // default that proves nothing.
  rights.read = found == 5;
  return rights;
}

std::string PortsTakenText(std::span<const uint16_t> ports) {
  std::string text;
  for (const uint16_t port : ports) {
    // The longest text, "0xFFFF", needs seven bytes with its terminator.
    char one[8];
    std::snprintf(one, sizeof one, "0x%X", port);
    if (!text.empty()) text += ',';
    text += one;
  }
  return text;
}

RightsAtStart UseRightsAtStart(const char* program, std::span<const uint16_t> ports) {
  RightsAtStart result;
  if (const std::string setId = WhySetId(); !setId.empty()) {
    std::fprintf(stderr,
                 "%s: this copy is %s, which the program refuses: a window program runs code of "
                 "the window system, fonts and input methods that must not run with someone "
                 "else's rights. Remove the bit (sudo chmod u-s,g-s on the copy). To reach I/O "
                 "ports, give a copy that root owns the one right it needs instead: sudo setcap "
                 "cap_sys_rawio+ep on the copy (see \"A program with raised rights\" in the "
                 "user's guide).\n",
                 program, setId.c_str());
    result.refused = true;
    return result;
  }
  // Root and every program started without a right in the file keep what they have.
  if (!RaisedRights()) return result;
  const ProcessRights before = ReadProcessRights();
  // An unreadable status does not return here: it goes on to the drop, as if rights were held.
  if (before.read && !before.AnyCapability()) return result;
  const uint64_t held = before.permitted | before.effective;

  // Only noted for now. The refusal is reported after the drop, so even a refused copy gives its
  // rights up first.
  const PlaceRefusal place = CheckProgramPlace();
  std::vector<uint16_t> taken;
  int refusedErrno = 0;
  // ioperm looks at the effective set, so a right that is merely permitted takes no port.
  if (!place.Refused() && (before.effective & kRawIo)) {
    for (const PortRange& range : Ranges(ports)) {
      if (TakePorts(range.from, range.count) == 0) {
        for (unsigned k = 0; k < range.count; ++k) taken.push_back(range.from + k);
      } else if (!refusedErrno) {
        // Keeps the first error, and the loop goes on, so one refused range does not cost the
        // others.
        refusedErrno = errno;
      }
    }
  }
  const bool dropped = DropCapabilities();
  const ProcessRights after = ReadProcessRights();
  // Any doubt ends the program, an unreadable status included, because what follows would
  // otherwise run with the rights.
  if (!dropped || !after.read || after.AnyCapability() || !after.noNewPrivileges) {
    std::fprintf(stderr,
                 "%s: the program could not give up the rights it was started with (CapEff %s, "
                 "CapPrm %s, NoNewPrivs %d in /proc/self/status), so it does not start.\n",
                 program, Hex(after.effective, 16).c_str(), Hex(after.permitted, 16).c_str(),
                 after.noNewPrivileges ? 1 : 0);
    result.refused = true;
    return result;
  }
  result.gaveUp = true;
  if (place.Refused()) {
    std::fprintf(stderr,
                 "%s: this copy holds %s, so the program, the Ravelio.DLL beside it and every "
                 "folder above them must belong to root and nobody else may write them; here %s. "
                 "%s\n",
                 program, CapabilityText(held).c_str(), place.why.c_str(),
                 InstallText(program).c_str());
    result.refused = true;
    return result;
  }
  if (!ports.empty() && !(held & kRawIo)) {
    std::fprintf(stderr,
                 "%s: this copy holds %s but not cap_sys_rawio in effect, so it takes no I/O "
                 "port; it has given them up.\n",
                 program, CapabilityText(held).c_str());
  } else if (refusedErrno) {
    // Refused ports are no reason to stop: the program starts with those it got, and
    // result.refused stays false.
    std::fprintf(stderr,
                 "%s: the kernel gave this program %s of its I/O ports %s (ioperm: %s%s); the "
                 "ioport backend reaches only those it gave. The capability is given up all the "
                 "same.\n",
                 program, taken.empty() ? "none" : "only some", PortsTakenText(ports).c_str(),
                 std::strerror(refusedErrno),
                 refusedErrno == ENOSYS  ? ": this kernel or virtual machine offers no raw port "
                                           "access"
                 : refusedErrno == EPERM ? ": a kernel in lockdown refuses raw port access"
                                         : "");
  }
  // Lists only granted ports, in rising order and without duplicates; empty when none was taken.
  result.portsTaken = PortsTakenText(taken);
  return result;
}

}  // namespace platform
