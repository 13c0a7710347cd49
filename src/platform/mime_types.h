#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace zev {

// What a row shows about the kind of its item: the type name (the MIME type's comment, e.g.
// "plain text document") and the names of its theme icons. Drawing code asks the icon theme for
// IconName first and falls back to GenericIconName, then to a built-in picture.
struct MimeInfo {
    QString MimeName;        // e.g. "text/plain"
    QString TypeName;        // the MIME type's comment in the current language
    QString IconName;        // QMimeType::iconName(), e.g. "text-plain"
    QString GenericIconName; // QMimeType::genericIconName(), e.g. "text-x-generic"
};

// MIME types of file names, looked up once per extension.
//
// QMimeDatabase costs about 5-10 us per lookup by name when a plain "*.ext" pattern matches and
// about 70 us when none does (it then tries every wildcard pattern), so a folder of 100,000
// files must not ask it per file. Everything here works on the name alone: the last extension,
// lower-cased, decides (archive.tar.gz is a gz file, as the panels group it). Files without an
// extension have no such key: ForNameAndContent judges them by their whole name (Makefile,
// README) and their first bytes, and the loader asks it for a bounded number of them.
//
// All functions are thread-safe: loads run on worker threads. The cache lives for the process.
class MimeTypes {
public:
    // Type of a file whose lower-cased extension (without the dot) is lowerExtension;
    // an empty extension gives the shared "no extension" answer.
    static MimeInfo ForExtension(const QString& lowerExtension);
    // Type of a file name that need not exist (archive members): by its last extension.
    static MimeInfo ForFileName(QStringView fileName);
    // Folders (inode/directory, type name "folder"; icon: the stock "folder" icon).
    static MimeInfo ForFolder();
    // A file without extension whose execute bit is set (application/x-executable).
    static MimeInfo ForExecutable();
    // Type of a file by its whole name and its first bytes (head; kSniffBytes are enough),
    // for files whose name has no extension. Nothing recognised: the "no extension" answer.
    static MimeInfo ForNameAndContent(const QString& fileName, const QByteArray& head);
    static constexpr int kSniffBytes = 4096;

    // Text after the last dot of name, in its own case; empty when there is no dot.
    static QStringView ExtensionOf(QStringView name);
};

} // namespace zev
