// SPDX-License-Identifier: GPL-3.0-or-later
// Names and paths as the file chooser holds them: the bytes the file system gave, which are what
// opens the file again, and the text the chooser shows for them. A disk or an archive from a
// Japanese PC has names in CP932, not in the UTF-8 of this system.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lampmeter {

// The text shown for one name: UTF-8 where the bytes are UTF-8, else CP932 where they are CP932,
// else UTF-8 with every byte that is neither written as \xNN. Control characters, and the
// characters that turn or break a line (bidirectional controls, line separators), are shown as
// escapes too ("\n", "\t", "\x1B", "\u202E"), so that every name is one readable row.
QString ShownName(QByteArrayView name);

// What tells a name that ShownName decodes (CP932) or escapes from one that shows alike as its
// own UTF-8 text: "CP932: " or "Bytes: " and the name's bytes in hex ("83 54 2E 77 61 76").
// Empty for a name shown as the UTF-8 text it is.
QString NameBytesNote(QByteArrayView name);

// The text shown for an absolute path: each part as ShownName shows it, "/" between them.
QString ShownPath(QByteArrayView path);

// An absolute path with "." and ".." resolved and no empty parts: "/" for the root, else no "/"
// at the end. ".." of the root is the root.
QByteArray CleanPath(QByteArrayView path);

// name in folder: folder "/" + name.
QByteArray JoinPath(QByteArrayView folder, QByteArrayView name);

}  // namespace lampmeter
