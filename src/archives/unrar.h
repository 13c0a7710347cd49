#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace zev {

// RAR reading behind the five operations of the UnRAR library, with its result codes, so that
// the listing, extraction and nested-archive code reads like the library's callers always did.
// The reader underneath is libarchive with the RAR format forced (RAR 4 and RAR 5 readers only,
// never format auto-detection: libarchive 3.6 takes a RAR archive that stores a ZIP for a ZIP).
//
// Typical listing:
//   RAROpenArchiveData open;  open.ArcName = path;  open.OpenMode = RAR_OM_LIST;
//   RarHandle h = RAROpenArchive(open);          // open.OpenResult != 0: failure, h is null
//   RARHeaderData header;
//   while (RARReadHeader(h.get(), header) == ERAR_SUCCESS) {
//       ...;  int r = RARProcessFile(h.get(), RAR_SKIP, {}, {});  // 12..19: damaged member
//   }
//   RARCloseArchive(h);
//
// A handle is used by one thread at a time; different handles may be used in parallel.

// Result codes (those of the UnRAR library).
enum : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,    // "CRC error": damaged data or header
    ERAR_BAD_ARCHIVE = 13, // "Bad volume": not a RAR archive
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,   // the archive file cannot be opened
    ERAR_ECREATE = 16, // the destination file cannot be created
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18, // read error, truncated archive
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21, // also: the process-data callback asked to stop
    ERAR_MISSING_PASSWORD = 22,
};

enum : int { RAR_OM_LIST = 0, RAR_OM_EXTRACT = 1 };
enum : int { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };

// Header flags as the RAR 4 file header has them: a member is a directory when
// (Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY.
enum : unsigned { RHDF_ENCRYPTED = 0x04, RHDF_SOLID = 0x10, RHDF_DIRECTORY = 0xE0 };

struct RAROpenArchiveData {
    QString ArcName; // archive file path
    int OpenMode = RAR_OM_LIST;
    unsigned CmtState = 0; // archive comments are not read: always 0
    int OpenResult = ERAR_SUCCESS;
};

struct RARHeaderData {
    QString FileName;   // member path, "/"-separated, UTF-8 decoded (U+FFFD for bad bytes)
    unsigned Flags = 0; // RHDF_* bits
    qint64 UnpSize = 0; // unpacked size
    qint64 MTime = 0;   // modification time, seconds since the epoch (0: unknown)
    bool IsSymlink = false;
    unsigned CmtState = 0; // file comments are not read: always 0
};

// Called with every block unpacked by RAR_EXTRACT or RAR_TEST; return 1 to go on, anything
// else stops the operation (RARProcessFile then returns ERAR_UNKNOWN and writes nothing).
using RarProcessDataProc = std::function<int(const char* data, qint64 size)>;

class RarArchive;
struct RarArchiveDeleter {
    void operator()(RarArchive* archive) const;
};
using RarHandle = std::unique_ptr<RarArchive, RarArchiveDeleter>;

// Opens the archive; on failure returns null and sets data.OpenResult (ERAR_EOPEN when the file
// cannot be read, ERAR_BAD_ARCHIVE when it is not a RAR archive).
RarHandle RAROpenArchive(RAROpenArchiveData& data);
// Reads the next member header: ERAR_SUCCESS, ERAR_END_ARCHIVE at the end, or an error code
// (a damaged header). The member's data not yet processed is skipped first.
int RARReadHeader(RarArchive* handle, RARHeaderData& header);
// Skips (RAR_SKIP), checks (RAR_TEST) or extracts (RAR_EXTRACT) the member of the last header.
// Extraction writes to destName (a full file path) when it is given, else to destPath + "/" +
// the member's file name (its last component only). The file is written through a temporary
// file and renamed into place, so a failure leaves no partial file. Directories are created;
// symbolic links are never made (ERAR_ECREATE). Encrypted members give ERAR_MISSING_PASSWORD.
// Data that ends before the member's declared size, or runs past it, gives ERAR_BAD_DATA
// ("CRC error"); a RAR 5 member whose data ends early also ends the reading of the archive
// (the reader is never handed the bytes after a member while it decodes one).
int RARProcessFile(RarArchive* handle, int operation, const QString& destPath, const QString& destName);
// Closes the archive (resets the handle). ERAR_SUCCESS, or ERAR_ECLOSE for a null handle.
int RARCloseArchive(RarHandle& handle);
void RARSetProcessDataProc(RarArchive* handle, RarProcessDataProc proc);

// The text appended to a member's name when skipping it fails with 12..19 ("CRC error",
// "Bad volume", ..., "Write error"); empty for other codes.
QString RarErrorText(int code);

} // namespace zev
