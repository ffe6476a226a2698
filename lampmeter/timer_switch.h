// SPDX-License-Identifier: GPL-3.0-or-later
// On/off switch of a window timer, so that the meter's logic runs without a real timer in tests.
#pragma once

class QTimer;

namespace lampmeter {

class Timer {
 public:
  virtual ~Timer() = default;
  // Starts delivering events; an enabled timer keeps its running period.
  virtual void Enable() = 0;
  // Stops delivering events.
  virtual void Disable() = 0;
  virtual bool IsEnabled() const = 0;
};

// A plain flag: for tests, benchmarks and fuzzing, where the caller delivers the events itself.
class FlagTimer final : public Timer {
 public:
  void Enable() override { enabled = true; }
  void Disable() override { enabled = false; }
  bool IsEnabled() const override { return enabled; }
  bool enabled = false;
};

// A QTimer the window owns (interval and Qt::PreciseTimer set by the window).
class QtTimerSwitch final : public Timer {
 public:
  explicit QtTimerSwitch(QTimer& timer) : timer_(timer) {}
  void Enable() override;
  void Disable() override;
  bool IsEnabled() const override;

 private:
  QTimer& timer_;
};

}  // namespace lampmeter
