// SPDX-License-Identifier: GPL-3.0-or-later
// The port library's ftdi backend on the lab's FTDI chip (lab_ftdi_chip behind a gadget of
// dummy_hcd), checked against what the chip's side saw. One process serves one case group:
//   lab_ftdi two-channels   an FT2232H: the data pins, one write per OutB, its time, the switch,
//                           ftdi_sio's channels, a second program refused while this one holds it
//   lab_ftdi no-rights      an FT2232H opened by a user without the right to its node
//   lab_ftdi no-rights-group   the same, its node given to a group the user is not in
//   lab_ftdi unplug         an FT2232H that goes away mid-run and comes back under a new
//                           device number (RAVELIO_FTDI=d:BUS/DEVICE names the old one)
//   lab_ftdi killed         an FT2232H whose holder is killed: the next program gives the
//                           serial ports back
//   lab_ftdi one-channel    an FT232R: the data pins alone, no switch
//   lab_ftdi idle-replug    an FT232R replugged while only the switch is read
// LAB_FTDI_CHIP names the chip's state folder (see ftdi_chip.cpp); LAB_FTDI_UDC_FILE and
// LAB_FTDI_UDC the gadget's UDC file and the controller to bind it to.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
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

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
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

// The board's node given to the group plugdev (as a rule of the user's own would), to a user
// outside it: the message says to join the group.
int NoRightsGroup(lab::Report& report) {
  report.Begin("ftdi_group_node_join_the_group");
  const std::string device = ChipDevice();
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d",
                std::atoi(ReadFile(device + "/busnum").c_str()),
                std::atoi(ReadFile(device + "/devnum").c_str()));
  constexpr gid_t kPlugdev = 46;
  report.Check(chown(node, 0, kPlugdev) == 0 && chmod(node, 0660) == 0,
               "cannot give %s to the group plugdev", node);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(1000) != 0 || setuid(1000) != 0) _exit(2);
    const char* status = RavelioStatus();
    const std::string text = status ? status : "";
    lab::Info("group-node notice", text);
    _exit(text.find(std::string(node) + " belongs to root:plugdev with mode 0660, so only root "
                                        "and the group plugdev may open it") != std::string::npos &&
                  text.find("Join the group (sudo adduser $USER plugdev), then log out and back "
                            "in.") != std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  report.Check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
               "the message does not say to join the group plugdev (child status %d)", status);
  // devtmpfs's own owner and mode again.
  if (chown(node, 0, 0) != 0 || chmod(node, 0664) != 0) report.Fail("cannot give %s back", node);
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

// How many of bytes show on the pins seen, in order (each byte leaves one pin state); a byte
// missing from the pins is skipped. The bytes must differ from one another.
size_t MatchedInOrder(const std::vector<uint8_t>& bytes, const std::string& seen) {
  size_t matched = 0;
  size_t at = 0;
  for (const uint8_t b : bytes) {
    const size_t found = seen.find(static_cast<char>(b), at);
    if (found == std::string::npos) continue;
    ++matched;
    at = found + 1;
  }
  return matched;
}

// Bytes written every 5 ms while the board comes back.
struct Stream {
  std::vector<uint8_t> afterBack;  // the bytes written once the host listed the device again
  std::string seen;                // the pin states from the bind on
  double backMs = -1;              // when the host listed it, after the bind
  double resumedMs = -1;           // when a byte reached the pins again
  std::string Words() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%zu bytes written after the host listed the board again, %zu of them on the "
                  "pins in order",
                  afterBack.size(), MatchedInOrder(afterBack, seen));
    return text;
  }
};

template <typename Bind>
Stream WriteThroughReplug(lab::Report& report, Bind bind) {
  Stream stream;
  const size_t before = ReadFile(ChipDir() + "/pins-a").size();
  report.Check(bind(), "cannot bind the gadget again");
  const auto t0 = std::chrono::steady_clock::now();
  const auto since = [&t0] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  // Before the device is listed, 0x01 to 0x0F; after it, 0x10 up, each once.
  uint8_t away = 0;
  while (since() < 8000 && stream.afterBack.size() < 200) {
    const bool listed = !ReadFile(ChipDevice() + "/devnum").empty();
    if (listed && stream.backMs < 0) stream.backMs = since();
    const uint8_t next = listed ? static_cast<uint8_t>(0x10 + stream.afterBack.size())
                                : static_cast<uint8_t>(1 + away++ % 15);
    OutB(kData, next);
    if (listed) stream.afterBack.push_back(next);
    if (stream.resumedMs < 0 && ReadFile(ChipDir() + "/pins-a").size() > before) {
      stream.resumedMs = since();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string pins = WaitForPins(0);
  stream.seen = pins.size() > before ? pins.substr(before) : "";
  return stream;
}

void CheckNoneLost(lab::Report& report, const Stream& stream) {
  report.Check(stream.backMs >= 0, "the host never listed the device again");
  report.Check(stream.resumedMs >= 0, "no byte reached the pins after the bind");
  const size_t lost = stream.afterBack.size() - MatchedInOrder(stream.afterBack, stream.seen);
  report.Check(lost == 0,
               "%zu of %zu bytes written after the board was back never reached the pins", lost,
               stream.afterBack.size());
}

int Unplug(lab::Report& report) {
  const CapturedStderr said("/tmp/lab_ftdi_unplug.err");
  RavelioOnNotice(NoteNotice);
  const std::string udcFile = Env("LAB_FTDI_UDC_FILE");
  const std::string udc = Env("LAB_FTDI_UDC");
  report.Begin("ftdi_unplug_one_message");
  report.Check(RavelioStatus() == nullptr, "the backend runs unplugged");
  const std::string numberBefore = Trimmed(ReadFile(ChipDevice() + "/devnum"));
  CheckPinsFollow(report, {0x11, 0x22});

  // Unbound: the host side sees the device leave, as when the cable is pulled.
  report.Check(WriteFile(udcFile, "\n"), "cannot unbind the gadget through %s", udcFile.c_str());
  report.Check(WaitFor([] { return ChipDevice().empty(); }, 3000), "the device stays after unbind");
  const auto t0 = std::chrono::steady_clock::now();
  int calls = 0;
  for (int k = 0; k < 100; ++k) {
    OutB(kData, static_cast<int16_t>(k));
    report.Check(InpB(kStatus) == 0, "a read gives other than 0 while unplugged");
    calls += 2;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  report.Check(notices.size() == 1, "%zu messages, not one", notices.size());
  if (!notices.empty()) {
    lab::Info("unplug notice", notices.front());
    const std::vector<std::string> lines = Lines(notices.front());
    report.Check(lines.size() == 2 && lines[0] == "USB ボードを使えません。",
                 "the message is not the two lines of the ftdi row");
    report.Check(notices.front().find("went away") != std::string::npos, "no word of the board");
  }
  char detail[256];
  std::snprintf(detail, sizeof detail, "%d calls after the unplug took %.1f ms (guest clock)",
                calls, ms);
  report.End(detail);

  // Bound again: Linux gives the device the next device number, which the setting d:BUS/DEVICE
  // no longer names. Bytes go out every 5 ms, as a program's timer would write them; every
  // byte written once the host side lists the device again must reach the pins, in order.
  report.Begin("ftdi_replug_resumes");
  const Stream stream = WriteThroughReplug(report, [&] { return WriteFile(udcFile, udc + "\n"); });
  const std::string text = said.Text();
  report.Check(text.find("is back") != std::string::npos, "standard error does not say it is back");
  report.Check(notices.size() == 1, "%zu messages, not one", notices.size());
  if (stream.resumedMs >= 0) CheckPinsFollow(report, {0x44, 0x55});
  std::snprintf(detail, sizeof detail,
                "RAVELIO_FTDI=%s, device %s now %s; OutB reached the pins again %.0f ms after "
                "the bind (the host listed the device after %.0f ms)",
                Env("RAVELIO_FTDI").c_str(), numberBefore.c_str(),
                Trimmed(ReadFile(ChipDevice() + "/devnum")).c_str(), stream.resumedMs,
                stream.backMs);
  report.End(detail);
  report.Begin("ftdi_replug_no_byte_lost");
  CheckNoneLost(report, stream);
  report.End(stream.Words());
  lab::Info("ftdi stderr", text);
  return report.Status();
}

// An FT232R replugged while the program only reads the switch every 100 ms, as lampmeter
// polls it; then 100 bytes at lampmeter's 20 ms ticks, which must all reach the pins.
int IdleReplug(lab::Report& report) {
  const CapturedStderr said("/tmp/lab_ftdi_idle.err");
  RavelioOnNotice(NoteNotice);
  const std::string udcFile = Env("LAB_FTDI_UDC_FILE");
  const std::string udc = Env("LAB_FTDI_UDC");
  report.Begin("ftdi_one_channel_idle_replug");
  report.Check(RavelioStatus() == nullptr, "the backend runs unplugged");
  CheckPinsFollow(report, {0x5A});
  const auto poll = [] {
    InpB(kStatus);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  report.Check(WriteFile(udcFile, "\n"), "cannot unbind the gadget through %s", udcFile.c_str());
  while (!ChipDevice().empty()) poll();
  const size_t before = ReadFile(ChipDir() + "/pins-a").size();
  report.Check(WriteFile(udcFile, udc + "\n"), "cannot bind the gadget to %s", udc.c_str());
  const auto bound = std::chrono::steady_clock::now();
  // Taken again, the board gets its last byte back: the pins show it once more.
  bool back = false;
  while (!back && std::chrono::steady_clock::now() - bound < std::chrono::seconds(5)) {
    poll();
    const std::string pins = ReadFile(ChipDir() + "/pins-a");
    back = pins.size() > before && static_cast<uint8_t>(pins.back()) == 0x5A;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bound).count();
  report.Check(back, "the board was not taken again within 5 s of reading the switch");
  const size_t start = ReadFile(ChipDir() + "/pins-a").size();
  std::vector<uint8_t> bytes;
  for (int k = 0; k < 100; ++k) {
    bytes.push_back(static_cast<uint8_t>(k + 1));
    OutB(kData, bytes.back());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string pins = WaitForPins(start + bytes.size());
  const std::string seen = pins.size() > start ? pins.substr(start) : "";
  const size_t lost = bytes.size() - MatchedInOrder(bytes, seen);
  report.Check(lost == 0,
               "%zu of %zu bytes written after the board was back never reached the pins", lost,
               bytes.size());
  char detail[200];
  std::snprintf(detail, sizeof detail,
                "reading the switch alone, the board was taken again %.0f ms after the bind; "
                "%zu of %zu bytes written after it lost; %zu messages",
                ms, lost, bytes.size(), notices.size());
  report.End(detail);
  lab::Info("ftdi stderr", said.Text());
  return report.Status();
}

// A program killed with SIGKILL cannot give the channels back; the next program that opens and
// closes the board must.
int Killed(lab::Report& report, const char* self) {
  report.Begin("ftdi_killed_program_ports_back");
  const auto runChild = [self](const char* mode) {
    const pid_t child = fork();
    if (child == 0) {
      execl(self, self, mode, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };
  const int killed = runChild("child-killed");
  report.Check(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL, "the child ended with %d",
               killed);
  const std::string left = InterfaceDriver(0) + "," + InterfaceDriver(1);
  const int next = runChild("child-open-close");
  report.Check(WIFEXITED(next) && WEXITSTATUS(next) == 0, "the next program ended with %d", next);
  const bool back = WaitFor(
      [] { return InterfaceDriver(0) == "ftdi_sio" && InterfaceDriver(1) == "ftdi_sio"; }, 3000);
  report.Check(back, "after the next program: interfaces %s, %s", InterfaceDriver(0).c_str(),
               InterfaceDriver(1).c_str());
  report.End("drivers after the kill: " + left + "; after the next program's open and close: " +
             InterfaceDriver(0) + "," + InterfaceDriver(1));
  return report.Status();
}

int ChildKilled() {
  if (RavelioStatus() != nullptr) return 2;
  OutB(kData, 0x77);
  raise(SIGKILL);
  return 3;
}

int ChildOpenClose() {
  const CapturedStderr said("/tmp/lab_ftdi_open_close.err");
  const char* status = RavelioStatus();
  if (status) lab::Info("ftdi open-close notice", status);
  OutB(kData, 0x00);
  lab::Info("ftdi open-close stderr", said.Text());
  return status ? 1 : 0;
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

int main(int argc, char** argv) {
  lab::RefuseOutsideTheGuest("lab_ftdi");
  const std::string mode = argc > 1 ? argv[1] : "";
  lab::Report report;
  if (mode == "two-channels") return TwoChannels(report, argv[0]);
  if (mode == "held") return Held();
  if (mode == "no-rights") return NoRights(report);
  if (mode == "unplug") return Unplug(report);
  if (mode == "one-channel") return OneChannel(report);
  if (mode == "idle-replug") return IdleReplug(report);
  if (mode == "no-rights-group") return NoRightsGroup(report);
  if (mode == "killed") return Killed(report, argv[0]);
  if (mode == "child-killed") return ChildKilled();
  if (mode == "child-open-close") return ChildOpenClose();
  std::printf("LAB FAIL lab_ftdi: unknown mode '%s'\n", mode.c_str());
  return 2;
}
