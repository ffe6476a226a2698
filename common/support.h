// SPDX-License-Identifier: GPL-3.0-or-later
// The support module every program but plotframe carries: the profile file helpers and the wait
// on the tick counter.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/clock.h"

// Full path of the program's profile file; set by the program before its first profile call.
extern QString ProfilePath;

// The integer under section/key of ProfilePath, or the default when the entry is missing.
int32_t ReadProfileInt(const QString& section, const QString& key, int16_t defaultValue);

// The text under section/key of ProfilePath, cut to 2599 bytes; "???" when the entry is missing.
QString ReadProfileString(const QString& section, const QString& key);

// Stores value under section/key of ProfilePath; a failed write goes unnoticed.
void WriteProfileString(const QString& section, const QString& key, const QString& value);

// One entry for WriteProfileStrings.
struct ProfileValue {
  QString section;
  QString key;
  QString value;
};

// Stores every value under its section/key of ProfilePath, in their order, as one write: the file
// then holds them all or, when the write fails (unnoticed, as above), is left as it was.
void WriteProfileStrings(std::initializer_list<ProfileValue> values);

// Waits the given milliseconds on the tick counter, pumping window events all the while; a wait
// that passes the counter's wrap from 2147483647 to -2147483648 waits through it. It never
// sleeps. Delays of 2147483648 ms or more, and NaN, are not waited for sensibly: they never end.
void WaitTicks(float milliseconds);
// The same wait on the given counter; pump runs before every reading of it.
void WaitTicks(float milliseconds, platform::TickClock& clock, const std::function<void()>& pump);
