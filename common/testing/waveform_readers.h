// SPDX-License-Identifier: GPL-3.0-or-later
// A waveform file (VCD) as the viewers read it: through sigrok-cli's CSV output (PulseView's
// library, libsigrok) and through GTKWave's vcd2fst, read back with fst2vcd. Each gives the
// wires by name and their changes in microseconds.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct Waveform {
  std::vector<std::string> wires;
  // Each wire's values from the time of each change on; -1 for an unknown value.
  std::map<std::string, std::vector<std::pair<uint64_t, int>>> changes;

  // The wire's value at time t; -1 before its first.
  int At(const std::string& wire, uint64_t t) const {
    int value = -1;
    const auto found = changes.find(wire);
    if (found == changes.end()) return -1;
    for (const auto& [time, v] : found->second) {
      if (time > t) break;
      value = v;
    }
    return value;
  }
  // The byte that the lines "PORT.d0" ... "PORT.d7" (or the names given, bit 0 first) show at t;
  // -1 when a line is unknown.
  int Byte(const std::vector<std::string>& lines, uint64_t t) const {
    int byte = 0;
    for (std::size_t bit = 0; bit < lines.size(); ++bit) {
      const int v = At(lines[bit], t);
      if (v < 0) return -1;
      byte |= v << bit;
    }
    return byte;
  }
  // The successive bytes the lines show, at every change of any of them; unknown ones left out.
  std::vector<int> Bytes(const std::vector<std::string>& lines) const {
    std::vector<uint64_t> times;
    for (const std::string& line : lines) {
      const auto found = changes.find(line);
      if (found == changes.end()) continue;
      for (const auto& change : found->second) times.push_back(change.first);
    }
    std::sort(times.begin(), times.end());
    std::vector<int> bytes;
    for (uint64_t t : times) {
      const int byte = Byte(lines, t);
      if (byte >= 0 && (bytes.empty() || bytes.back() != byte)) bytes.push_back(byte);
    }
    return bytes;
  }
  // The times at which the wire changed from a known value to another.
  std::vector<uint64_t> Flips(const std::string& wire) const {
    std::vector<uint64_t> times;
    const auto found = changes.find(wire);
    if (found == changes.end()) return times;
    int last = -1;
    for (const auto& [time, v] : found->second) {
      if (last >= 0 && v >= 0 && v != last) times.push_back(time);
      if (v >= 0) last = v;
    }
    return times;
  }
  bool Has(const std::string& wire) const { return changes.count(wire) != 0; }
};

inline std::vector<std::string> DataLines(const std::string& port) {
  std::vector<std::string> lines;
  for (int bit = 0; bit < 8; ++bit) lines.push_back(port + ".d" + std::to_string(bit));
  return lines;
}

// Runs command through the shell; its standard output, or nothing when it fails.
inline std::optional<std::string> CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    out.append(chunk, got);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

inline bool HaveCommand(const std::string& name) {
  return CommandOutput("command -v " + name + " >/dev/null 2>&1").has_value();
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// sigrok-cli -I vcd -i FILE -O csv: one row a sample, at the file's sample rate.
inline std::optional<Waveform> ReadWithSigrok(const std::string& path) {
  const auto csv = CommandOutput("sigrok-cli -I vcd -i " + Quoted(path) + " -O csv 2>/dev/null");
  if (!csv) return std::nullopt;
  Waveform wave;
  std::istringstream lines(*csv);
  double rate = 0;
  uint64_t sample = 0;
  std::vector<int> last;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("; Channels", 0) == 0) {
      std::istringstream names(line.substr(line.find(':') + 1));
      for (std::string name; std::getline(names, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        wave.wires.push_back(name);
        wave.changes[name];
      }
      last.assign(wave.wires.size(), -1);
    } else if (line.rfind("META samplerate:", 0) == 0) {
      rate = std::atof(line.c_str() + 16);
    } else if (!line.empty() && (line[0] == '0' || line[0] == '1') && rate > 0) {
      const uint64_t micros = static_cast<uint64_t>(static_cast<double>(sample) * 1e6 / rate);
      for (std::size_t k = 0; k < wave.wires.size() && 2 * k < line.size(); ++k) {
        const int v = line[2 * k] - '0';
        if (v != last[k]) wave.changes[wave.wires[k]].emplace_back(micros, v);
        last[k] = v;
      }
      ++sample;
    }
  }
  if (wave.wires.empty()) return std::nullopt;
  return wave;
}

// vcd2fst FILE, then fst2vcd of what it made: GTKWave's own reading of the file.
inline std::optional<Waveform> ReadWithGtkwave(const std::string& path) {
  const std::string fst = path + ".fst";
  const auto vcd = CommandOutput("vcd2fst " + Quoted(path) + " " + Quoted(fst) +
                                 " >/dev/null 2>&1 && fst2vcd " + Quoted(fst) + " 2>/dev/null");
  std::remove(fst.c_str());
  if (!vcd) return std::nullopt;
  Waveform wave;
  std::map<std::string, std::string> names;  // by identifier
  std::istringstream lines(*vcd);
  uint64_t time = 0;
  bool definitions = true;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (definitions) {
      if (first == "$var") {
        std::string type, size, id, name;
        words >> type >> size >> id >> name;
        names[id] = name;
        wave.wires.push_back(name);
        wave.changes[name];
      } else if (first == "$enddefinitions") {
        definitions = false;
      }
    } else if (first[0] == '#') {
      time = std::strtoull(first.c_str() + 1, nullptr, 10);
    } else if (first[0] == '0' || first[0] == '1' || first[0] == 'x' || first[0] == 'X') {
      const auto name = names.find(first.substr(1));
      if (name == names.end()) continue;
      // Of the values a wire takes at one time (its initial value, then the first access's),
      // the last holds.
      auto& changes = wave.changes[name->second];
      if (!changes.empty() && changes.back().first == time) changes.pop_back();
      changes.emplace_back(time, first[0] == '0' ? 0 : first[0] == '1' ? 1 : -1);
    }
  }
  if (wave.wires.empty()) return std::nullopt;
  return wave;
}

}  // namespace testing_support
