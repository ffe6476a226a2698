// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a file that holds what this user's programs do, and that this user alone may see or
// change: the simulated space's file and the trace.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/unique_fd.h"

namespace ravelio {

// The words of the messages, where the files' own differ.
struct PrivateFileWords {
  std::string what;         // "The trace": the message's start, before the path
  const char* othersWrite;  // the refusal when the group or others may write the file
  const char* othersRead;   // when they may read or run it, but not write it
};

// Opens path for reading and writing, made with mode 0600 where there is none, and gives its
// status in info. No link is followed and nothing blocks (the descriptor stays non-blocking): a
// link, a FIFO, a device, another user's file and one others may read or write are refused. On
// failure the descriptor is empty and error is "<what> <path> cannot be opened: <reason>." (or
// "examined") or "<what> <path> is refused: <why>.".
platform::UniqueFd OpenPrivateFile(const std::string& path, const PrivateFileWords& words,
                                   struct stat& info, std::string& error);

}  // namespace ravelio
