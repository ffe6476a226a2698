// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of a port program given cap_sys_rawio, as the user's guide installs one (a folder of
// root's, install -m 0755, the file capability), started by a user without rights: through the
// ioport backend it reads and writes the real printer port at 0x378 after it has given up every
// capability, which /proc/PID/status of the running program shows. Run as root in the guest.
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "lab/guest_report.h"

namespace {

constexpr const char* kFolder = "/opt/orvald-raw";
constexpr const char* kProgram = "/opt/orvald-raw/lab_rights_program";
constexpr uid_t kUser = 65534;

bool Copy(const char* from, const char* to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in && out && chmod(to, 0755) == 0;
}

// What setcap cap_sys_rawio+ep writes: the permitted set, and the effective flag.
bool GrantRawIo(const char* path) {
  vfs_cap_data data{};
  data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  data.data[0].permitted = 1u << CAP_SYS_RAWIO;
  return setxattr(path, "security.capability", &data, sizeof data, 0) == 0;
}

std::string StatusLine(pid_t pid, const char* name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(name)) return line;
  return {};
}

}  // namespace

int main() {
  lab::RefuseOutsideTheGuest("lab_rights");
  lab::Report report;
  report.Begin("ioport_capable_copy_gives_its_right_up");
  // The folders above the copy as a system has them: root's, written by nobody else.
  chmod("/", 0755);
  mkdir("/opt", 0755);
  if (mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") != 0)
    report.Fail("no tmpfs on /opt: %s", std::strerror(errno));
  mkdir(kFolder, 0755);
  report.Check(Copy("/lab/lab_rights_program", kProgram) &&
                   Copy("/ORVALD/Ravelio.DLL", "/opt/orvald-raw/Ravelio.DLL"),
               "the copy could not be installed in %s", kFolder);
  report.Check(GrantRawIo(kProgram), "setxattr security.capability: %s", std::strerror(errno));
  if (!lab::GrantPorts(0x378, 3)) report.Fail("no raw access to 0x378 for the checks");
  lab::RawOut(0x378, 0x5A);

  int output[2];
  if (pipe(output) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) _exit(126);
    char* const argv[] = {const_cast<char*>(kProgram), nullptr};
    char* const env[] = {const_cast<char*>("PATH=/bin"),
                         const_cast<char*>("HOME=/tmp"),
                         const_cast<char*>("LANG=C.UTF-8"),
                         const_cast<char*>("QT_QPA_PLATFORM=offscreen"),
                         const_cast<char*>("RAVELIO_BACKEND=ioport"),
                         nullptr};
    execve(kProgram, argv, env);
    _exit(127);
  }
  close(output[1]);
  FILE* said = fdopen(output[0], "r");
  std::string lines;
  char line[128];
  while (said && std::fgets(line, sizeof line, said)) {
    lines += line;
    if (std::string(line) == "ready\n") break;
  }
  const std::string capEff = StatusLine(child, "CapEff:");
  const std::string capPrm = StatusLine(child, "CapPrm:");
  const std::string noNew = StatusLine(child, "NoNewPrivs:");
  const uint8_t latch = lab::RawIn(0x378);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (said) std::fclose(said);

  lab::Info("capable copy said", lines);
  report.Check(lines.find("read 0x5A\n") != std::string::npos,
               "the copy did not read the latch 0x5A through ioport");
  report.Check(lines.find("control 0x00\n") != std::string::npos,
               "a port the program did not take was read");
  report.Check(latch == 0xA5, "the latch holds 0x%02X, not the 0xA5 the copy wrote", latch);
  report.Check(capEff == "CapEff:\t0000000000000000", "the running copy has %s", capEff.c_str());
  report.Check(capPrm == "CapPrm:\t0000000000000000", "the running copy has %s", capPrm.c_str());
  report.Check(noNew == "NoNewPrivs:\t1", "the running copy has %s", noNew.c_str());
  report.Check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
               "SIGTERM ended the copy with status 0x%X, not a clean 0", status);
  report.End("read 0x5A, wrote 0xA5 as uid 65534 with " + capEff + ", ended by SIGTERM with 0");
  return report.Status();
}
