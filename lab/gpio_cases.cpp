// SPDX-License-Identifier: GPL-3.0-or-later
// The port library's gpio backend on the guest's gpio-sim chip, checked from the simulator's side
// (sim_gpioN/value and pull under $LAB_GPIO_SIM) and through the kernel's own view of the lines.
// The library chooses its backend once a process, so each group of cases runs in a process of
// its own; the guest runs:
//   lab_gpio lines      the default settings: every byte reaches the lines, the switch, timing
//   lab_gpio names      line names and a chip label in place of offsets and the chip's name
//   lab_gpio held       lines held by another program, and lines given back at exit and crash
//   lab_gpio refusals   a missing chip, a missing line, and a user without rights
// The other modes are the children those start.
#include <fcntl.h>
#include <grp.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab/gpio_sim.h"
#include "lab/guest_report.h"
#include "ravelio/ravelio.h"

namespace {

constexpr const char* kChip = "/dev/gpiochip0";
constexpr const std::array<unsigned, 8>& kDefaultData = lab::kGpioDefaultData;
constexpr unsigned kDefaultSwitch = lab::kGpioDefaultSwitch;
constexpr const char* kSummary = "GPIO を使えません。";

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The kernel's view of a line, as gpioinfo shows it.
struct LineState {
  bool known = false;
  bool used = false;
  std::string consumer;
  uint64_t flags = 0;
};

LineState KernelLine(unsigned offset) {
  LineState state;
  const int fd = open(kChip, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state;
  gpio_v2_line_info info{};
  info.offset = offset;
  if (ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) == 0) {
    state.known = true;
    state.used = info.flags & GPIO_V2_LINE_FLAG_USED;
    state.consumer = info.consumer;
    state.flags = info.flags;
  }
  close(fd);
  return state;
}

// The lines the defaults use that the kernel lists as held, in words; empty when none is.
std::string HeldLines() {
  std::string held;
  std::vector<unsigned> lines(kDefaultData.begin(), kDefaultData.end());
  lines.push_back(kDefaultSwitch);
  for (const unsigned line : lines) {
    const LineState state = KernelLine(line);
    if (!state.known) held += " " + std::to_string(line) + "(unreadable)";
    if (state.used) held += " " + std::to_string(line) + "(" + state.consumer + ")";
  }
  return held;
}

// A user who is not root (nobody), and the group the rights cases give the chip to.
constexpr uid_t kUser = 65534;
constexpr gid_t kGpioGroup = 997;

// Runs this program again with args, with the environment changes given ("NAME=value"), and as
// kUser with the supplementary groups given when asUser; its exit status, or 128 + signal.
int RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             bool asUser = false, const std::vector<gid_t>& groups = {}) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    if (asUser && (setgroups(groups.size(), groups.data()) != 0 || setgid(kUser) != 0 ||
                   setuid(kUser) != 0)) {
      std::printf("LAB INFO cannot become user 65534\n");
      _exit(3);
    }
    std::vector<char*> argv = {const_cast<char*>("/lab/lab_gpio")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int Lines(lab::Report& report) {
  const char* status = RavelioStatus();
  if (status) lab::Info("gpio notice", status);

  report.Begin("gpio_serves");
  report.Check(status == nullptr, "the backend runs unplugged");
  for (unsigned bit = 0; bit < 8; ++bit) {
    const LineState line = KernelLine(kDefaultData[bit]);
    report.Check(
        line.used && line.consumer == "Ravelio.DLL" && (line.flags & GPIO_V2_LINE_FLAG_OUTPUT),
        "data line %u: used %d, consumer '%s', flags 0x%llX", kDefaultData[bit], line.used,
        line.consumer.c_str(), static_cast<unsigned long long>(line.flags));
  }
  const LineState sw = KernelLine(kDefaultSwitch);
  constexpr uint64_t kSwitchFlags =
      GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  report.Check(sw.used && sw.consumer == "Ravelio.DLL" && (sw.flags & kSwitchFlags) == kSwitchFlags,
               "switch line: used %d, consumer '%s', flags 0x%llX", sw.used, sw.consumer.c_str(),
               static_cast<unsigned long long>(sw.flags));
  report.End(
      "lines 17,18,27,22,23,24,25,4 outputs and 5 an active-low input with pull-up, "
      "all held by Ravelio.DLL");

  report.Begin("gpio_out_reaches_lines");
  int wrong = 0;
  for (int v = 0; v <= 255; ++v) {
    OutB(0x378, static_cast<int16_t>(v));
    const int seen = lab::SimByte(kDefaultData);
    const int16_t back = InpB(0x378);
    if ((seen != v || back != v) && wrong++ < 4)
      report.Fail("OutB %s: the lines carry %d, InpB gives %d", Hex(v).c_str(), seen, back);
  }
  // Every data address of the printer-port table drives the same lines; the high byte is dropped.
  const struct {
    int16_t port;
    int16_t value;
    int expected;
  } others[] = {{0x40, 0x5A, 0x5A}, {0x3BC, 0xC3, 0xC3}, {0x278, 0x81, 0x81}, {0x378, 0x1AB, 0xAB}};
  for (const auto& o : others) {
    OutB(o.port, o.value);
    const int seen = lab::SimByte(kDefaultData);
    report.Check(seen == o.expected, "OutB(0x%X, 0x%X): the lines carry %d", o.port, o.value, seen);
  }
  // Other addresses write nothing and read 0.
  OutB(0x37A, 0x00);
  OutB(0x379, 0x00);
  report.Check(lab::SimByte(kDefaultData) == 0xAB, "OutB at 0x37A or 0x379 moved the lines");
  report.Check(InpB(0x37A) == 0 && InpB(0x1D0) == 0, "InpB(0x37A) or InpB(0x1D0) is not 0");
  report.End(
      "OutB(0x378, v) puts v on the lines and InpB(0x378) gives it back, v = 0 to 255; "
      "0x40, 0x3BC and 0x278 drive the same lines");

  report.Begin("gpio_switch_reads_on_status");
  const int16_t released = InpB(0x379);
  report.Check(lab::SimPull(kDefaultSwitch, true), "cannot pull line 5 down");
  const int16_t pressed = InpB(0x379);
  const int16_t pressed98 = InpB(0x42);
  const int16_t pressedOthers = static_cast<int16_t>(InpB(0x3BD) | (InpB(0x279) << 8));
  report.Check(lab::SimPull(kDefaultSwitch, false), "cannot let line 5 go");
  const int16_t releasedAgain = InpB(0x379);
  report.Check(released == 0, "InpB(0x379) before the switch: %s", Hex(released).c_str());
  report.Check(pressed == 0x80, "InpB(0x379) with line 5 to ground: %s", Hex(pressed).c_str());
  report.Check(pressed98 == 0x04, "InpB(0x42) with line 5 to ground: %s", Hex(pressed98).c_str());
  report.Check(pressedOthers == static_cast<int16_t>(0x8080), "InpB(0x3BD), InpB(0x279): 0x%X",
               pressedOthers);
  report.Check(releasedAgain == 0, "InpB(0x379) after the switch let go: %s",
               Hex(releasedAgain).c_str());
  report.End("line 5 to ground: 0x379 reads 0x80, 0x42 reads 0x04; let go: 0");

  // One OutB: the median of repeated runs, as the guest's clock sees it.
  constexpr int kRuns = 21;
  constexpr int kCalls = 2000;
  const auto median = [](auto call) {
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int k = 0; k < kCalls; ++k) call(k);
      const auto t1 = std::chrono::steady_clock::now();
      runs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kCalls);
    }
    std::nth_element(runs.begin(), runs.begin() + kRuns / 2, runs.end());
    return runs[kRuns / 2];
  };
  const double out = median([](int k) { OutB(0x378, static_cast<int16_t>(k)); });
  volatile int sink = 0;
  const double in = median([&sink](int) { sink = sink + InpB(0x379); });
  std::printf(
      "LAB INFO gpio timing: one OutB %.2f us, one InpB of the switch %.2f us (median of "
      "%d runs of %d calls, guest clock, emulated CPU)\n",
      out, in, kRuns, kCalls);
  return report.Status();
}

int Names(lab::Report& report) {
  report.Begin("gpio_line_names");
  const char* status = RavelioStatus();
  report.Check(status == nullptr, "the backend runs unplugged: %s", status ? status : "");
  // RAVELIO_GPIO_DATA=GPIO7,...,GPIO0: bit 0 on line 7, bit 7 on line 0.
  const std::array<unsigned, 8> reversed = {7, 6, 5, 4, 3, 2, 1, 0};
  int wrong = 0;
  for (int v = 0; v <= 255; v += 17) {
    OutB(0x378, static_cast<int16_t>(v));
    const int seen = lab::SimByte(reversed);
    if (seen != v && wrong++ < 4) report.Fail("OutB %s: lines 7..0 carry %d", Hex(v).c_str(), seen);
  }
  report.Check(KernelLine(8).consumer == "Ravelio.DLL", "line 8 (GPIO8) is not the switch");
  report.Check(lab::SimPull(8, true) && InpB(0x379) == 0x80,
               "GPIO8 to ground does not read as set");
  report.Check(lab::SimPull(8, false) && InpB(0x379) == 0, "GPIO8 let go still reads as set");
  report.Check(!KernelLine(17).used, "line 17 is held though no setting names it");
  report.End("chip lab-header, data GPIO7..GPIO0, switch GPIO8");
  return report.Status();
}

// A child of "held": the library must refuse, naming the holder, and leave the lines alone.
int ChildRefused(lab::Report& report, const std::string& name, const std::string& holder) {
  report.Begin(name.c_str());
  const int before = lab::SimByte(kDefaultData);
  const char* status = RavelioStatus();
  const std::string text = status ? status : "";
  OutB(0x378, 0xA5);
  const int after = lab::SimByte(kDefaultData);
  report.Check(status != nullptr, "the backend served lines another program holds");
  report.Check(text.rfind(std::string(kSummary) + "\n", 0) == 0,
               "the message does not start with its Japanese line");
  report.Check(text.find("\"" + holder + "\"") != std::string::npos,
               "the message does not name the holder %s", holder.c_str());
  // The parent holds the lines; the guest's kernel tells which process holds a line request.
  const std::string process = "in process " + std::to_string(getppid()) + " (lab_gpio)";
  report.Check(text.find("\" " + process) != std::string::npos,
               "the message does not name the holding process (%s)", process.c_str());
  report.Check(before == after, "a refused OutB moved the lines from %d to %d", before, after);
  lab::Info(name, text);
  report.End();
  return report.Status();
}

// Children of "held" that take the lines and end, one normally and one killed.
int ChildTakes(bool crash) {
  if (RavelioStatus() != nullptr) return 2;
  OutB(0x378, 0xFF);
  if (crash) raise(SIGKILL);
  return 0;
}

int Held(lab::Report& report) {
  // Another program holds the switch line.
  {
    const int chip = open(kChip, O_RDONLY | O_CLOEXEC);
    gpio_v2_line_request request{};
    request.offsets[0] = kDefaultSwitch;
    request.num_lines = 1;
    std::snprintf(request.consumer, sizeof request.consumer, "lab-holder");
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    const bool held = chip >= 0 && ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) == 0;
    if (chip >= 0) close(chip);
    if (!held) {
      std::printf("LAB FAIL gpio_refused_while_held: cannot hold line 5 for the check\n");
      return 1;
    }
    RunChild({"child-refused", "gpio_refused_while_held", "lab-holder"});
    close(request.fd);
  }

  report.Begin("gpio_lines_released_at_exit_and_crash");
  const int exited = RunChild({"child-exit"});
  const std::string afterExit = HeldLines();
  const int killed = RunChild({"child-crash"});
  const std::string afterCrash = HeldLines();
  report.Check(exited == 0, "the child that exits ended with %d", exited);
  report.Check(killed == 128 + SIGKILL, "the child that crashes ended with %d", killed);
  report.Check(afterExit.empty(), "held after a normal exit:%s", afterExit.c_str());
  report.Check(afterCrash.empty(), "held after SIGKILL:%s", afterCrash.c_str());
  report.End("no line held after a child took them and exited, nor after one was killed");

  // This process holds the lines through the library; a second program is refused.
  report.Begin("gpio_first_holder_serves");
  report.Check(RavelioStatus() == nullptr, "the backend runs unplugged");
  OutB(0x378, 0x5A);
  report.Check(lab::SimByte(kDefaultData) == 0x5A, "the lines do not carry 0x5A");
  report.End();
  RunChild({"child-refused", "gpio_second_holder_refused", "Ravelio.DLL"});
  return report.Status();
}

int Refusals() {
  struct Refusal {
    const char* name;
    std::vector<std::string> env;
    bool asUser;
    std::vector<std::string> said;
    bool chipToGroup = false;  // the chip root:gpio 0660 for the case, else root:root 0600
  };
  const Refusal refusals[] = {
      {"gpio_refused_missing_chip",
       {"RAVELIO_GPIO_CHIP=gpiochip9"},
       false,
       {"/dev/gpiochip9 does not exist", "gpiochip0 (label lab-header, 28 lines)"}},
      {"gpio_refused_missing_line",
       {"RAVELIO_GPIO_DATA=GPIO0,GPIO1,GPIO2,GPIO3,GPIO4,GPIO6,GPIO7,GPIO99"},
       false,
       {"no line of gpiochip0 (label lab-header, 28 lines) is named GPIO99"}},
      {"gpio_refused_without_rights",
       {},
       true,
       {"/dev/gpiochip0 cannot be opened: Permission denied", "It is root:root 0600",
        "root alone may open it", "udev rule"}},
      {"gpio_refused_outside_the_group",
       {},
       true,
       {"/dev/gpiochip0 cannot be opened: Permission denied", "It is root:gpio 0660",
        "root and the group gpio may open it", "sudo adduser $USER gpio"},
       true},
  };
  for (const Refusal& r : refusals) {
    if (r.chipToGroup && (chown(kChip, 0, kGpioGroup) != 0 || chmod(kChip, 0660) != 0))
      std::printf("LAB INFO cannot give %s to the group gpio\n", kChip);
    std::vector<std::string> args = {"child-says", r.name};
    args.insert(args.end(), r.said.begin(), r.said.end());
    const int status = RunChild(args, r.env, r.asUser);
    if (status != 0 && status != 1)
      std::printf("LAB FAIL %s: the child ended with %d\n", r.name, status);
  }
  // A member of the chip's group may use it, without root.
  const int member = RunChild({"child-serves", "gpio_group_member_serves"}, {}, true, {kGpioGroup});
  if (member != 0 && member != 1)
    std::printf("LAB FAIL gpio_group_member_serves: the child ended with %d\n", member);
  if (chown(kChip, 0, 0) != 0 || chmod(kChip, 0600) != 0)
    std::printf("LAB INFO cannot give %s back to root\n", kChip);
  return 0;
}

// A child of "refusals" that the backend serves.
int ChildServes(lab::Report& report, const std::string& name) {
  report.Begin(name.c_str());
  const char* status = RavelioStatus();
  report.Check(status == nullptr, "refused: %s", status ? status : "");
  report.Check(getuid() == kUser, "runs as user %u", static_cast<unsigned>(getuid()));
  OutB(0x378, 0x3C);
  const int seen = lab::SimByte(kDefaultData);
  report.Check(seen == 0x3C, "OutB(0x378, 0x3C): the lines carry %d", seen);
  report.End("user 65534 in the group gpio of a root:gpio 0660 chip lights the lamps");
  return report.Status();
}

// A child of "refusals": the library's message has its two lines and every part given.
int ChildSays(lab::Report& report, const std::string& name, const std::vector<std::string>& said) {
  report.Begin(name.c_str());
  const char* status = RavelioStatus();
  const std::string text = status ? status : "";
  report.Check(status != nullptr, "the backend served");
  report.Check(text.rfind(std::string(kSummary) + "\nRAVELIO_BACKEND=gpio: ", 0) == 0 &&
                   std::count(text.begin(), text.end(), '\n') == 1,
               "not the two-line message of the gpio backend");
  for (const std::string& part : said)
    report.Check(text.find(part) != std::string::npos, "no '%s' in the message", part.c_str());
  OutB(0x378, 0xFF);
  report.Check(InpB(0x379) == 0, "an unplugged library reads the status as set");
  lab::Info(name, text);
  report.End();
  return report.Status();
}

}  // namespace

int main(int argc, char** argv) {
  lab::RefuseOutsideTheGuest("lab_gpio");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string mode = args.empty() ? "" : args[0];
  lab::Report report;
  if (mode == "lines") return Lines(report);
  if (mode == "names") return Names(report);
  if (mode == "held") return Held(report);
  if (mode == "refusals") return Refusals();
  if (mode == "child-refused" && args.size() == 3) return ChildRefused(report, args[1], args[2]);
  if (mode == "child-exit") return ChildTakes(false);
  if (mode == "child-crash") return ChildTakes(true);
  if (mode == "child-serves" && args.size() == 2) return ChildServes(report, args[1]);
  if (mode == "child-says" && args.size() >= 2)
    return ChildSays(report, args[1], {args.begin() + 2, args.end()});
  std::printf("LAB FAIL lab_gpio: unknown mode '%s'\n", mode.c_str());
  return 2;
}
