#pragma once

// Paths whose bytes are not valid UTF-8.
//
// Linux file names are bytes; the program's paths are QStrings. A path made with
// QString::fromUtf8 shows every bad byte sequence as U+FFFD and loses the bytes, so a folder
// named "caf\xE9" could be shown but never entered again. Paths therefore carry such bytes as
// escapes: each byte that is not part of a valid UTF-8 sequence becomes the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF), which no valid UTF-8 text can produce. Every step that builds
// a path from another (appending a name, cutting at a "/", history entries, header pieces) keeps
// the escapes, and NativePath gives the real bytes back.
//
// What the user sees goes through DisplayPath, which shows each escaped sequence as U+FFFD
// exactly as the rows show the name. Code that opens, lists, watches or runs a file must use
// NativePath(path), never QFile::encodeName(path).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zev {

// Bytes -> path text: valid UTF-8 decodes as usual, each other byte becomes U+DC00 + byte.
QString PathFromNative(QByteArrayView bytes);
// Path text -> bytes: the escapes turn back into their bytes, everything else is UTF-8.
QByteArray NativePath(QStringView path);
// The path as the user sees it: each run of escaped bytes as the U+FFFD that
// QString::fromUtf8 would give for the same bytes.
QString DisplayPath(const QString& path);
// Whether the path holds an escaped byte.
bool HasNativeEscapes(QStringView path);

} // namespace zev
