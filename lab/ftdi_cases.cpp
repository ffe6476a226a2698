// SPDX-License-Identifier: GPL-3.0-or-later
// The port library's ftdi backend on the lab's FTDI chip (lab_ftdi_chip behind a gadget of
// dummy_hcd), checked against what the chip's side saw. One process serves one case group:
//   lab_ftdi two-channels   an FT2232H: the data pins, one write per OutB, its time, the switch,
//                           ftdi_sio's channels, a second program refused while this one holds it
//   lab_ftdi no-rights      an FT2232H opened by a user without the right to its node
//   lab_ftdi unplug         an FT2232H that goes away mid-run and comes back
//   lab_ftdi one-channel    an FT232R: the data pins alone, no switch
// LAB_FTDI_CHIP names the chip's state folder (see ftdi_chip.cpp); LAB_FTDI_UDC_FILE and
// LAB_FTDI_UDC the gadget's UDC file and the controller to bind it to.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lab/guest_report.h"
#include "ravelio/ravelio.h"

namespace {

// Sends bytes and reads through the port library's public calls, then compares them with the files
// in which the simulated chip records its pins and transfers. Those files keep growing, so each
// check first notes their length and looks only at what came after. Standard error is redirected
// before the library is first used, because some checks read what it says there. The two-channel
// run starts this program again as a second user of the board, and the unplug run takes the device
// away through the gadget's UDC file and brings it back.
constexpr int16_t kData = 0x378;
// The status port lies one above the data port; the switch is read here.
constexpr int16_t kStatus = 0x379;

// The fallback serves only an unset variable; one that is set but empty is returned as empty.
std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

const std::string& ChipDir() {
  // Read once at the first call and kept, so the folder stays the same for the whole process.
  static const std::string dir = Env("LAB_FTDI_CHIP", "/tmp/ftdi-chip");
  return dir;
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// callers can poll for files that may not exist yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string Hex(unsigned value) {
  char text[16];
  // At least two digits, more when needed: 5 gives 0x05 and the port 0x379 stays 0x379.
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The chip records a byte for every pin state it took; waits until it holds at least count.
std::string WaitForPins(size_t count, int ms = 3000) {
  // A timeout is no error here: whatever has been recorded by then is returned, and the caller
  // must compare its length. The steady clock keeps the wait right if the system time is set.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string pins = ReadFile(ChipDir() + "/pins-a");
  while (pins.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pins = ReadFile(ChipDir() + "/pins-a");
  }
  return pins;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line end at the end of the text adds no empty line, so the number of lines equals the number
  // of records.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The sysfs folder of the lab's chip as the host side sees it; empty when it is not there.
std::string ChipDevice() {
  const std::string root = "/sys/bus/usb/devices/";
  DIR* folder = opendir(root.c_str());
  if (!folder) return {};
  std::string found;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // Names with a colon are the interfaces of a device, such as 1-1:1.0; only the devices
    // themselves carry idVendor.
    if (name[0] == '.' || name.find(':') != std::string::npos) continue;
    // The sysfs value ends in a line feed, so it belongs to the comparison. The search is by
    // vendor alone, so another device of the same vendor would match as well.
    if (ReadFile(root + name + "/idVendor") == "0403\n") found = root + name;
  }
  closedir(folder);
  return found;
}

// The driver bound to interface n of the chip, empty for none.
std::string InterfaceDriver(int n) {
  const std::string device = ChipDevice();
  // Differs from the empty result for "no driver", so a failed check shows whether the device or
  // only its driver was missing.
  if (device.empty()) return "(no device)";
  const std::string name = device.substr(device.rfind('/') + 1);
  char target[256] = {};
  // An interface's folder repeats the device's name: for device 1-1 and n = 0 it is
  // 1-1/1-1:1.0/driver.
  const std::string link = device + "/" + name + ":1." + std::to_string(n) + "/driver";
  // readlink writes no terminating zero. The array starts zeroed and one byte is held back, so the
  // text is always terminated.
  if (readlink(link.c_str(), target, sizeof target - 1) <= 0) return {};
  const std::string path = target;
  // The link's last part is the driver's name: a target ending in /drivers/usbfs gives usbfs.
  return path.substr(path.rfind('/') + 1);
}

// Standard error goes to a file, so that the checks can read what the library said there.
class CapturedStderr {
 public:
  explicit CapturedStderr(std::string path) : path_(std::move(path)) {
    // Sends what is already buffered to the old destination before descriptor 2 is replaced.
    std::fflush(stderr);
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      // Replaces the descriptor itself, so direct writes to descriptor 2 land in the file as well.
      // Nothing puts the old one back: the redirection lasts until the process ends.
      dup2(fd, 2);
      close(fd);
    }
  }
  std::string Text() const {
    // Flushes first, so that text still in the buffer is part of what is read.
    std::fflush(stderr);
    return ReadFile(path_);
  }

 private:
  std::string path_;
};

// Shared by NoteNotice and Unplug; global because the callback gets nothing but the message.
std::vector<std::string> notices;

void NoteNotice(const char* message) {
  // Stores a copy, so the text does not depend on how long the library keeps its message.
  notices.emplace_back(message);
}

// Every byte of a table of patterns, in order: each value once, walking ones and zeros,
// alternations, repeats.
std::vector<uint8_t> Patterns() {
  std::vector<uint8_t> bytes;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  // All the loops together give 256 + 8 + 8 + 8 + 4 = 284 bytes.
  for (int v = 0; v <= 255; ++v) bytes.push_back(static_cast<uint8_t>(v));
  for (int bit = 0; bit < 8; ++bit) bytes.push_back(static_cast<uint8_t>(1u << bit));
  for (int bit = 0; bit < 8; ++bit) bytes.push_back(static_cast<uint8_t>(~(1u << bit)));
  for (int k = 0; k < 8; ++k) bytes.push_back(k % 2 ? 0xAA : 0x55);
  // Four equal bytes in a row must still give four pin states; a backend that skipped unchanged
  // values would fail here.
  for (int k = 0; k < 4; ++k) bytes.push_back(0xC3);
  return bytes;
}

// Sends the bytes with OutB and checks two things: the pins took each value in order, and each
// OutB made one transfer. Needs a board that is already working, and nothing else writing to the
// chip meanwhile.
void CheckPinsFollow(lab::Report& report, const std::vector<uint8_t>& bytes) {
  // Both lengths are taken before the first OutB, so records of earlier checks are not counted.
  const size_t before = ReadFile(ChipDir() + "/pins-a").size();
  const size_t writesBefore = Lines(ReadFile(ChipDir() + "/writes-a")).size();
  for (const uint8_t b : bytes) OutB(kData, b);
  const std::string pins = WaitForPins(before + bytes.size());
  // Guards substr, which throws if the start lies past the end.
  const std::string seen = pins.size() > before ? pins.substr(before) : "";
  report.Check(seen.size() == bytes.size(), "%zu pin states for %zu bytes", seen.size(),
               bytes.size());
  int wrong = 0;
  // Stops at the shorter of the two, so missing pin states are reported by the count above and not
  // read out of range.
  for (size_t i = 0; i < std::min(seen.size(), bytes.size()); ++i) {
    const auto pin = static_cast<uint8_t>(seen[i]);
    // The counter rises only for a wrong byte, and only the first four are reported, so one lost
    // byte that shifts all the rest does not flood the report.
    if (pin != bytes[i] && wrong++ < 4) {
      report.Fail("byte %zu: OutB %s, the pins show %s", i, Hex(bytes[i]).c_str(),
                  Hex(pin).c_str());
    }
  }
  const std::vector<std::string> writes = Lines(ReadFile(ChipDir() + "/writes-a"));
  report.Check(writes.size() - writesBefore == bytes.size(), "%zu OUT transfers for %zu OutB",
               writes.size() - writesBefore, bytes.size());
}

// The checks share one open board and build on each other: the first brings the backend up, and
// the last needs it still held when the second program starts.
int TwoChannels(lab::Report& report, const char* self) {
  // Set up before the first library call, since the message about ftdi_sio is expected from that
  // call.
  const CapturedStderr said("/tmp/lab_ftdi_two.err");
  report.Begin("ftdi_serves");
  const char* status = RavelioStatus();
  if (status) lab::Info("ftdi notice", status);
  report.Check(status == nullptr, "the backend runs unplugged");
  report.End();
  // Without a working backend every later check would fail for the same reason, so the run ends
  // here.
  if (status) return report.Status();

  report.Begin("ftdi_takes_channels_from_ftdi_sio");
  const std::string text = said.Text();
  report.Check(text.find("channels A and B of the FT2232H") != std::string::npos &&
                   text.find("ftdi_sio") != std::string::npos,
               "standard error does not say ftdi_sio gave up both channels: %s", text.c_str());
  const std::string a = InterfaceDriver(0);
  const std::string b = InterfaceDriver(1);
  // usbfs is the driver the kernel shows for an interface claimed by a program through its device
  // node. Both channels must show it, so neither is left to ftdi_sio.
  report.Check(a == "usbfs" && b == "usbfs", "interface drivers while held: %s, %s", a.c_str(),
               b.c_str());
  report.End("both interfaces held through usbfs");

  report.Begin("ftdi_out_reaches_pins");
  const std::vector<uint8_t> bytes = Patterns();
  CheckPinsFollow(report, bytes);
  report.End(std::to_string(bytes.size()) + " bytes, each on channel A's pins in order");

  // One OutB, one USB write: the chip counts its OUT transfers and their sizes.
  report.Begin("ftdi_outb_one_write");
  const size_t writesBefore = Lines(ReadFile(ChipDir() + "/writes-a")).size();
  constexpr int kTimed = 2000;
  std::vector<double> us;
  us.reserve(kTimed);
  for (int k = 0; k < kTimed; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    // The mask runs through 0 to 255 again and again, so the value changes with each call.
    OutB(kData, static_cast<int16_t>(k & 0xFF));
    const auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  WaitForPins(0);
  const std::vector<std::string> writes = Lines(ReadFile(ChipDir() + "/writes-a"));
  // Drops the transfers recorded before this check, so only those of the timed calls are judged.
  const std::vector<std::string> timed(writes.begin() + static_cast<long>(writesBefore),
                                       writes.end());
  report.Check(timed.size() == kTimed, "%zu OUT transfers for %d OutB", timed.size(), kTimed);
  // Each line of writes-a holds the size of one transfer; together with the count this shows that
  // no bytes were bundled.
  report.Check(
      std::all_of(timed.begin(), timed.end(), [](const std::string& s) { return s == "1"; }),
      "an OUT transfer of other than one byte");
  // Sorted so that the median and the 90th percentile can be picked by index, 1000 and 1800 of the
  // 2000 times. They are reported only; no limit is checked.
  std::sort(us.begin(), us.end());
  char detail[160];
  std::snprintf(detail, sizeof detail,
                "%d OutB, %zu OUT transfers of 1 byte; one OutB takes %.0f us (median), "
                "%.0f us (90th percentile), guest clock",
                kTimed, timed.size(), us[us.size() / 2], us[us.size() * 9 / 10]);
  report.End(detail);

  report.Begin("ftdi_switch_reads");
  // inputs is the level of channel B's pins in hex, as the chip's file wants it; status is the
  // byte InpB must return for it.
  struct Row {
    const char* inputs;
    int16_t port;
    int16_t status;
  };
  // The switch pulls its pin to ground: bit 7 (bit 2 for the PC-98 port) reads set.
  const Row rows[] = {{"ff", kStatus, 0x7F}, {"7f", kStatus, 0xFF}, {"a5", kStatus, 0x25},
                      {"7f", 0x279, 0xFF},   {"fb", 0x42, 0xFF},    {"ff", 0x42, 0xFB}};
  std::string shown;
  for (const Row& row : rows) {
    // Sets the pins before the read. The expected value is the pins with one bit inverted: a5 with
    // bit 7 flipped is 0x25, and for port 0x42 ff with bit 2 flipped is 0xFB.
    WriteFile(ChipDir() + "/inputs-b", row.inputs);
    const int16_t seen = InpB(row.port);
    report.Check(seen == row.status, "B pins %s: InpB(%s) gives %s, not %s", row.inputs,
                 Hex(static_cast<unsigned>(row.port)).c_str(),
                 Hex(static_cast<unsigned>(seen)).c_str(),
                 Hex(static_cast<unsigned>(row.status)).c_str());
    shown += std::string(shown.empty() ? "" : ", ") + "B=" + row.inputs + " -> " +
             Hex(static_cast<unsigned>(seen));
  }
  // Puts the pins back to all high, the switch released, for whatever runs next on the chip.
  WriteFile(ChipDir() + "/inputs-b", "ff");
  report.End("InpB(0x379): " + shown);

  // A second program while this one holds the board.
  report.Begin("ftdi_held_board_refused");
  // The child replaces itself by a new start of this program, so it uses the library as a separate
  // program and not with the state copied by fork.
  const pid_t child = fork();
  if (child == 0) {
    // execl does not search PATH, so this program must have been started by a path that is still
    // valid.
    execl(self, self, "held", static_cast<char*>(nullptr));
    // Reached only when the start failed. _exit skips the exit handlers and buffers copied from
    // the parent, and 127 makes the check below fail.
    _exit(127);
  }
  int childStatus = 0;
  // The parent keeps the board while it waits, which is the situation under test.
  waitpid(child, &childStatus, 0);
  report.Check(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0,
               "the second program gave status %d", childStatus);
  report.End("see the held notice");
  lab::Info("ftdi stderr", said.Text());
  return report.Status();
}

// Run by TwoChannels while it holds the board: the message must name the holder.
int Held() {
  const CapturedStderr said("/tmp/lab_ftdi_held.err");
  const char* status = RavelioStatus();
  const std::string text = status ? status : "";
  lab::Info("held notice", text);
  // The parent is the TwoChannels process, still waiting, so its number is the holder's. For
  // process 1234 the notice must contain "1234 (lab_ftdi)".
  const std::string parent = std::to_string(getppid()) + " (lab_ftdi)";
  // rfind with start 0 finds the text only at the very beginning, so this asks whether the notice
  // opens with that line. The result is the exit status the parent checks, 0 for success.
  return text.rfind("USB ボードを使えません。\n", 0) == 0 &&
                 text.find("held by another program (" + parent + ")") != std::string::npos
             ? 0
             : 1;
}

// Gives up root before the first library call, group before user, because after setuid the process
// may no longer change its group. The change is permanent, so this case needs a process to itself.
int NoRights(lab::Report& report) {
  report.Begin("ftdi_no_rights_refused");
  // The nodes of devtmpfs are root's, 0664: another user may read them, not write them.
  if (setgid(1000) != 0 || setuid(1000) != 0) report.Fail("cannot become user 1000");
  const char* status = RavelioStatus();
  const std::string text = status ? status : "";
  lab::Info("no-rights notice", text);
  report.Check(text.find("/dev/bus/usb/") != std::string::npos, "no device node named");
  report.Check(text.find("may open it, not this user (uid 1000)") != std::string::npos,
               "no word of who may open it");
  report.Check(text.find("70-orvald-ftdi.rules") != std::string::npos, "no word of the fix");
  // A refused board must leave the port calls usable: this write has nowhere to go, and the read
  // after it must give 0.
  OutB(kData, 0x12);
  report.Check(InpB(kStatus) == 0, "unplugged reads are not 0");
  report.End();
  return report.Status();
}

// Takes a plain function pointer, so a lambda passed here may not capture anything. The condition
// is tested before the time, so it is tried at least once even with a wait of 0.
bool WaitFor(bool (*done)(), int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int Unplug(lab::Report& report) {
  const CapturedStderr said("/tmp/lab_ftdi_unplug.err");
  // Registered before the board is opened, so every message of the run is counted.
  RavelioOnNotice(NoteNotice);
  const std::string udcFile = Env("LAB_FTDI_UDC_FILE");
  const std::string udc = Env("LAB_FTDI_UDC");
  report.Begin("ftdi_unplug_one_message");
  report.Check(RavelioStatus() == nullptr, "the backend runs unplugged");
  // Shows that the board works first; otherwise the silence after the unplug would prove nothing.
  CheckPinsFollow(report, {0x11, 0x22});

  // Unbound: the host side sees the device leave, as when the cable is pulled.
  report.Check(WriteFile(udcFile, "\n"), "cannot unbind the gadget through %s", udcFile.c_str());
  // The host notices the unbinding with a delay. Without this wait the first calls could still
  // reach the board and the reads would not be 0 for the reason tested.
  report.Check(WaitFor([] { return ChipDevice().empty(); }, 3000), "the device stays after unbind");
  const auto t0 = std::chrono::steady_clock::now();
  int calls = 0;
  // 100 rounds make 200 calls, all without a board, and still only one message may come of them.
  for (int k = 0; k < 100; ++k) {
    OutB(kData, static_cast<int16_t>(k));
    report.Check(InpB(kStatus) == 0, "a read gives other than 0 while unplugged");
    calls += 2;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  report.Check(notices.size() == 1, "%zu messages, not one", notices.size());
  // Keeps front() from being called on an empty list when no message came; the count above has
  // already reported that.
  if (!notices.empty()) {
    lab::Info("unplug notice", notices.front());
    const std::vector<std::string> lines = Lines(notices.front());
    report.Check(lines.size() == 2 && lines[0] == "USB ボードを使えません。",
                 "the message is not the two lines of the ftdi row");
    report.Check(notices.front().find("went away") != std::string::npos, "no word of the board");
  }
  char detail[128];
  std::snprintf(detail, sizeof detail, "%d calls after the unplug took %.1f ms (guest clock)",
                calls, ms);
  report.End(detail);

  report.Begin("ftdi_replug_resumes");
  report.Check(WriteFile(udcFile, udc + "\n"), "cannot bind the gadget to %s", udc.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  bool back = false;
  // The length before any new write, so that only a pin state recorded after the bind can end the
  // loop.
  const size_t before = ReadFile(ChipDir() + "/pins-a").size();
  while (!back && std::chrono::steady_clock::now() - t1 < std::chrono::seconds(8)) {
    // Writes again in each round, because a byte sent before the board is usable again does not
    // reach the pins.
    OutB(kData, 0x33);
    const std::string pins = ReadFile(ChipDir() + "/pins-a");
    // The size test comes first, which also keeps back() away from an empty string.
    back = pins.size() > before && static_cast<uint8_t>(pins.back()) == 0x33;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  report.Check(back, "the pins never showed 0x33 after the gadget was bound again");
  const std::string text = said.Text();
  report.Check(text.find("is back") != std::string::npos, "standard error does not say it is back");
  // Still one: the return of the board is told on standard error and not as a second notice.
  report.Check(notices.size() == 1, "%zu messages, not one", notices.size());
  // Skipped when the board did not return, as that failure is already reported and this check
  // would only wait in vain.
  if (back) CheckPinsFollow(report, {0x44, 0x55});
  std::snprintf(detail, sizeof detail, "OutB reached the pins again %.1f s after the bind",
                seconds);
  report.End(detail);
  lab::Info("ftdi stderr", text);
  return report.Status();
}

// With a single channel the data pins must work as fully as on the larger chip, while the switch,
// read from channel B there, has no pins here.
int OneChannel(lab::Report& report) {
  const CapturedStderr said("/tmp/lab_ftdi_one.err");
  report.Begin("ftdi_one_channel_drives");
  report.Check(RavelioStatus() == nullptr, "the backend runs unplugged");
  const std::vector<uint8_t> bytes = Patterns();
  CheckPinsFollow(report, bytes);
  report.End(std::to_string(bytes.size()) + " bytes on the FT232R's pins in order");

  report.Begin("ftdi_one_channel_no_switch");
  // Two reads, of both kinds of status port, give the library two occasions to repeat its remark,
  // which must come only once.
  const int16_t first = InpB(kStatus);
  const int16_t second = InpB(0x42);
  report.Check(first == 0 && second == 0, "InpB(0x379) %d, InpB(0x42) %d", first, second);
  const std::string text = said.Text();
  const size_t at = text.find("one channel");
  report.Check(at != std::string::npos, "standard error does not say so: %s", text.c_str());
  // The search for a second mention starts one past the first. A missing first mention is let
  // through, since the check above reports it.
  report.Check(at == std::string::npos || text.find("one channel", at + 1) == std::string::npos,
               "said more than once");
  report.End("status reads 0, said once");
  lab::Info("ftdi stderr", text);
  return report.Status();
}

}  // namespace

// Asks first whether this is the lab's guest, before any mode can touch a device. Held returns its
// result as a bare exit status because TwoChannels reads it; the other modes return the report's.
// An unknown or missing mode gives 2.
int main(int argc, char** argv) {
  lab::RefuseOutsideTheGuest("lab_ftdi");
  const std::string mode = argc > 1 ? argv[1] : "";
  lab::Report report;
  if (mode == "two-channels") return TwoChannels(report, argv[0]);
  if (mode == "held") return Held();
  if (mode == "no-rights") return NoRights(report);
  if (mode == "unplug") return Unplug(report);
  if (mode == "one-channel") return OneChannel(report);
  std::printf("LAB FAIL lab_ftdi: unknown mode '%s'\n", mode.c_str());
  return 2;
}
