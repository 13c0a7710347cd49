#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QMimeData;

namespace zev {

// File lists as the desktop exchanges them through the clipboard and drag and drop:
// text/uri-list (RFC 2483, file:// URLs, CR LF between lines) for every program,
// x-special/gnome-copied-files ("copy" or "cut", then the URLs) for file managers that paste
// files, and text/plain with the paths for programs that only take text.
//
// Paths are given by their real bytes so that names that are not valid UTF-8 travel intact
// (the URL percent-encodes the bytes).

// The data for paths (real bytes, absolute). cut marks a list meant to be moved on paste.
std::unique_ptr<QMimeData> MakeFileListData(const QList<QByteArray>& nativePaths, bool cut = false);

// The local files a drop or paste offers, as real bytes, in their order; remote URLs and
// anything that is not a file:// URL are left out. cut tells whether the offer was a "cut".
QList<QByteArray> LocalFilesOf(const QMimeData& data, bool* cut = nullptr);

// The file:// URL of a real path, percent-encoded byte by byte ("/a b" -> "file:///a%20b").
QByteArray FileUrlOf(const QByteArray& nativePath);
// The real path of a file:// URL (with or without "localhost"); empty for anything else.
QByteArray PathOfFileUrl(const QByteArray& url);

} // namespace zev
