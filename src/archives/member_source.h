#pragma once

// Reading the members of an archive one after the other, the same way for every format: ZIP
// through libzip, RAR through the RAR adapter, the read-only formats through libarchive with
// the format chosen from the file name.

#include "archives/extract_target.h"
#include "archives/libarchive_util.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zev {

struct MemberHeader {
    QString Name; // "/"-separated, as listed (no trailing "/")
    bool IsDirectory = false;
    bool IsLink = false; // links are never made from an archive
    bool IsSpecial = false; // FIFOs, devices, sockets: never made either
    int Mode = 0;           // Unix permission bits when the archive stores them, else 0
    qint64 Size = 0;
    qint64 MTime = 0; // seconds since the epoch, 0 unknown
};

class MemberSource {
public:
    virtual ~MemberSource() = default;
    // True with the next member in header; false at the end, or with Error() set on a failure.
    virtual bool Next(MemberHeader& header) = 0;
    // Writes the current member (a file) as parts below target. Empty on success, else why not.
    virtual QString Extract(ExtractTarget& target, const QStringList& parts, const MemberHeader& header) = 0;
    // Streams the data of the current member (a file) to sink, block by block, without writing
    // it anywhere (a search reads members this way). sink returns false to stop early, which is
    // no failure: the next Next passes over the rest. Empty on success, else why not.
    using DataSink = std::function<bool(const char* data, qint64 size)>;
    virtual QString Read(const DataSink& sink) = 0;
    // The number of members when known in advance, else -1 (for the progress).
    virtual qint64 Count() const { return -1; }
    QString Error() const { return m_error; }

protected:
    QString m_error;
};

// A libarchive reader for the read-only format of archive's name (7z, tar, tar.gz, ...),
// never auto-detected; null with *error set when it cannot be opened.
struct ArchiveReadFree;
std::unique_ptr<struct archive, ArchiveReadFree> OpenReadOnlyArchive(const QString& archive, QString* error);

// Opens archive by its name (".zip", ".rar", the read-only formats); null with *error set
// when it cannot be opened or the name is no archive's.
std::unique_ptr<MemberSource> OpenMemberSource(const QString& archive, QString* error);

} // namespace zev
