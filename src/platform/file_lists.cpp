#include "platform/file_lists.h"

#include <QMimeData>

namespace zev {
namespace {

// '/' stays literal so separators survive; every other byte, including any byte of 0x80 or more,
// is percent-encoded.
bool Unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// -1 marks a byte that is no hex digit, so a malformed escape stays literal in PathOfFileUrl.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Trimming also copes with surrounding spaces; '#' lines are comments in text/uri-list.
QList<QByteArray> UrlLines(const QByteArray& text) {
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed(); // also drops the CR of CR LF
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        out.append(line);
    }
    return out;
}

} // namespace

QByteArray FileUrlOf(const QByteArray& nativePath) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray url("file://");
    url.reserve(url.size() + nativePath.size() * 3);
    for (const char ch : nativePath) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            url.append(ch);
        } else {
            // Upper-case escapes: a space (0x20) becomes "%20", byte 0xC3 becomes "%C3".
            url.append('%');
            url.append(hex[c >> 4]);
            url.append(hex[c & 15]);
        }
    }
    return url;
}

QByteArray PathOfFileUrl(const QByteArray& url) {
    QByteArray rest;
    if (url.startsWith("file:///"))
        rest = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        rest = url.mid(16);
    else
        return {};
    QByteArray path;
    path.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest.at(i);
        // Only a full two-digit escape is decoded; "%2" at the very end or "%zz" is copied as it
        // stands.
        if (c == '%' && i + 2 < rest.size() && HexValue(rest.at(i + 1)) >= 0 && HexValue(rest.at(i + 2)) >= 0) {
            path.append(char(HexValue(rest.at(i + 1)) * 16 + HexValue(rest.at(i + 2))));
            i += 2;
        } else if (c == '?' || c == '#') {
            break; // a query or fragment is not part of a file path
        } else {
            path.append(c);
        }
    }
    // A NUL byte cannot be part of a path; such a URL names no file.
    if (path.contains('\0'))
        return {};
    return path;
}

std::unique_ptr<QMimeData> MakeFileListData(const QList<QByteArray>& nativePaths, bool cut) {
    auto data = std::make_unique<QMimeData>();
    QByteArray uriList;
    // The operation word comes first, then each URL on its own line.
    QByteArray gnome(cut ? "cut" : "copy");
    QByteArray plain;
    for (const QByteArray& p : nativePaths) {
        const QByteArray url = FileUrlOf(p);
        uriList += url + "\r\n";
        gnome += '\n' + url;
        if (!plain.isEmpty())
            plain += '\n';
        plain += p;
    }
    data->setData(QStringLiteral("text/uri-list"), uriList);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), plain);
    data->setData(QStringLiteral("text/plain"), plain);
    return data;
}

QList<QByteArray> LocalFilesOf(const QMimeData& data, bool* cut) {
    QList<QByteArray> out;
    if (cut)
        *cut = false;
    QList<QByteArray> lines;
    if (data.hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
        lines = UrlLines(data.data(QStringLiteral("x-special/gnome-copied-files")));
        // Without a leading "cut" or "copy" every line is taken as a URL and the offer counts as a
        // copy.
        if (!lines.isEmpty() && (lines.first() == "cut" || lines.first() == "copy")) {
            if (cut)
                *cut = lines.first() == "cut";
            lines.removeFirst();
        }
    }
    // The URI list is read only when the GNOME format is absent or names no URL.
    if (lines.isEmpty() && data.hasFormat(QStringLiteral("text/uri-list")))
        lines = UrlLines(data.data(QStringLiteral("text/uri-list")));
    for (const QByteArray& l : lines) {
        const QByteArray path = PathOfFileUrl(l);
        if (!path.isEmpty())
            out.append(path);
    }
    return out;
}

} // namespace zev
