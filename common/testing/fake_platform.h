// SPDX-License-Identifier: GPL-3.0-or-later
// Fakes of the desktop, the tick counter and the keyboard for tests.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"

// Records every message box and answers questions from a script.
class FakeDesktop final : public platform::Desktop {
 public:
  struct Shown {
    enum class Kind { kInfo, kQuestion } kind;
    QString text;
    Icon icon;
  };

  void Inform(const QString& text, Icon icon = Icon::kNone) override {
    shown.push_back({Shown::Kind::kInfo, text, icon});
    if (onMessage) onMessage();
  }
  bool Ask(const QString& text) override {
    shown.push_back({Shown::Kind::kQuestion, text, Icon::kNone});
    if (onMessage) onMessage();
    if (answers.empty()) {
      ADD_FAILURE() << "unscripted question: " << text.toStdString();
      return false;
    }
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  QString ProgramFolder() const override { return programFolder; }
  void EndProgram() override { ++endCalls; }

  bool Ended() const override { return endCalls > 0; }
  // The texts of all boxes shown, in order.
  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (const auto& s : shown) out.push_back(s.text);
    return out;
  }

  std::vector<Shown> shown;
  std::deque<bool> answers;  // Yes (true) or No (false) for the next questions
  QString programFolder = QStringLiteral("/opt/orvald");
  int endCalls = 0;
  std::function<void()> onMessage;  // runs at every message box, while it is "open"
};

// A tick counter that returns scripted readings, then keeps returning the last one plus step.
class FakeTickClock final : public platform::TickClock {
 public:
  FakeTickClock() = default;
  explicit FakeTickClock(std::vector<int32_t> readings) : readings_(std::move(readings)) {}

  int32_t Ticks() override {
    ++reads;
    if (next_ < readings_.size()) return last_ = readings_[next_++];
    last_ = static_cast<int32_t>(static_cast<uint32_t>(last_) + static_cast<uint32_t>(step));
    return last_;
  }

  int32_t step = 1;  // advance per reading once the script is used up
  int reads = 0;

 private:
  std::vector<int32_t> readings_;
  size_t next_ = 0;
  int32_t last_ = 0;
};

class FakeKeyboard final : public platform::KeyboardInfo {
 public:
  explicit FakeKeyboard(int32_t subtype = 0) : subtype(subtype) {}
  int32_t KeyboardType(int32_t which) override {
    asked.push_back(which);
    return which == 1 ? subtype : 0;
  }
  int32_t subtype;
  std::vector<int32_t> asked;
};
