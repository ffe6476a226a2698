// SPDX-License-Identifier: GPL-3.0-or-later
// The ANSI code page of the emulated Japanese system: CP932.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

// Unicode text as CP932 bytes; a character CP932 cannot hold becomes "?".
std::string ToAnsi(QStringView text);

// CP932 bytes as Unicode text; a byte sequence that is no CP932 character becomes U+FFFD.
QString FromAnsi(std::string_view bytes);

// A CP932 path (as the profile routines receive it) as the UTF-8 path of this file system. The
// programs build their paths with "\" as the separator; it becomes "/". NULL gives "".
std::string AnsiPathToLocal(const char* ansiPath);

}  // namespace platform
