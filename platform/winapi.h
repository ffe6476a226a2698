// SPDX-License-Identifier: GPL-3.0-or-later
// The system routines the programs call, with the names and argument order of the Japanese
// desktop system they were written for. Implemented by this folder on top of Linux.
// Texts are ANSI text: CP932 (Shift-JIS) bytes, NUL-terminated. A file name is the CP932 path of a
// file on this UTF-8 file system; "\" and "/" both separate folders.
// A profile (INI) file larger than 4 MiB is taken for something else: reads give the defaults,
// writes fail and leave it as it is, and standard error says so once per file. A write that would
// make a file larger than that fails too and leaves it as it was, so that what was read can be
// read again. Section and key names match with the blanks around them removed; a key that begins
// with ";" is the comment line of that name, and a line of a name without "=" is a key with no
// value (it reads as missing, and a write of that key gives it one). A UTF-8 byte-order mark at
// the start of a file is skipped by reads and kept by writes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads the integer under section/key of an INI file: blanks skipped, an optional sign, then
// "0x" and hex digits or decimal digits, stopping at the first other character; 0 for a value
// with no digits. The default when the file, the section or the key is missing, and for an empty
// value or one of blanks only. Section names match with the blanks around them removed.
int32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName);

// Copies the value under section/key (or defaultText without its trailing blanks when the file,
// section or key is missing) into buffer: at most size-1 bytes and a NUL, never half of a
// double-byte character. Returns the number of bytes copied, NUL excluded. Values are trimmed of
// blanks and of one pair of matching surrounding quotes. A NULL section or key reads as missing;
// a NULL buffer or a size of 0 copies nothing and gives 0.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultText,
                                  char* buffer, uint32_t size, const char* fileName);

// Stores value under section/key, creating file, section and key as needed; every other line of
// the file stays byte for byte. A NULL value removes the key, a NULL key the whole section.
// Writers of one file are serialised, so that concurrent writers lose no key. The file is
// replaced atomically, keeping its owner, group and mode; a file with other hard links, or whose
// folder takes no new file, is rewritten in place once the room for its new text is reserved. A
// write that finds no room leaves the file as it was, and a file it would have made is not there.
// Nonzero on success; 0 for a NULL section or file name, a file nobody may write (root included),
// a FIFO, device or socket, or when the file cannot be written. 0 also, with nothing written, for
// a value that could not be read back: a line end in the section, key or value, or a key that
// holds "=" or begins with "[". Removing a key or a section from a missing file succeeds and
// makes no file.
// A profile file the caller may neither write nor create where it is (another user's file or
// folder, a read-only file system) is written to $XDG_CONFIG_HOME/orvald/VirtualStore/ followed
// by its absolute path, starting from the original's text; once that copy exists, reads and
// writes of the file use it.
int32_t WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                   const char* fileName);

// Milliseconds since the system started, time asleep included, truncated to 32 bits.
uint32_t GetTickCount(void);

// 0: keyboard type, 1: keyboard subtype (0x0D01 for a PC-98 keyboard, 0 for an IBM-compatible
// one; KEYBOARD_SUBTYPE overrides it), 2: number of function keys. Other arguments give 0.
int32_t GetKeyboardType(int32_t typeFlag);

// Converts length bytes of CP932 text in place. Single-byte "a"-"z"/"A"-"Z" convert; a double-byte
// character is never split or altered, half-width katakana never change. Returns length.
uint32_t CharUpperBuffA(char* buffer, uint32_t length);
uint32_t CharLowerBuffA(char* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif
