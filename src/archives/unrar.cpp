#include "archives/unrar.h"

#include "archives/libarchive_util.h"
#include "platform/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <vector>

namespace zev {

class RarArchive {
public:
    ArchiveReadPtr reader;
    archive_entry* entry = nullptr; // owned by the reader, valid until the next header
    QString memberName;
    int stickyError = ERAR_SUCCESS; // after a fatal error every call reports it again
    RarProcessDataProc proc;
};

void RarArchiveDeleter::operator()(RarArchive* archive) const {
    if (archive) {
        Utf8CharsetScope charset;
        std::default_delete<RarArchive>()(archive);
    }
}

namespace {

// libarchive reports damaged or foreign data with this errno (its ARCHIVE_ERRNO_FILE_FORMAT,
// which is EILSEQ where the system has no EFTYPE, as on Linux; the macro is not public).
constexpr int kFileFormatErrno = EILSEQ;

// libarchive's errno after a failed call, as the UnRAR result that means the same.
int MapReadError(struct archive* a) {
    switch (archive_errno(a)) {
    case ENOMEM:
        return ERAR_NO_MEMORY;
    case kFileFormatErrno: // damaged headers or data, checksum mismatch
        return ERAR_BAD_DATA;
    default: // truncated input (ARCHIVE_ERRNO_MISC), EIO, ...
        return ERAR_EREAD;
    }
}

int Fail(RarArchive* h, int code) {
    h->stickyError = code;
    return code;
}

// Reads the data of the current member, handing each block to sink; sink returns false to stop.
int ReadData(RarArchive* h, const std::function<bool(const char*, qint64)>& sink) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const la_ssize_t n = archive_read_data(h->reader.get(), buffer.data(), buffer.size());
        if (n == 0)
            return ERAR_SUCCESS;
        if (n < 0) {
            if (archive_entry_is_data_encrypted(h->entry))
                return ERAR_MISSING_PASSWORD;
            const int code = MapReadError(h->reader.get());
            // A FATAL state leaves the reader unusable; a FAILED member can be passed over.
            if (n == ARCHIVE_FATAL)
                h->stickyError = code;
            return code;
        }
        if (h->proc && h->proc(buffer.data(), n) != 1)
            return ERAR_UNKNOWN;
        if (!sink(buffer.data(), n))
            return ERAR_EWRITE;
    }
}

} // namespace

RarHandle RAROpenArchive(RAROpenArchiveData& data) {
    data.CmtState = 0;
    Utf8CharsetScope charset;
    RarHandle handle(std::make_unique<RarArchive>().release());
    handle->reader.reset(archive_read_new());
    if (!handle->reader) {
        data.OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    struct archive* a = handle->reader.get();
    // The format is forced: RAR readers only, so nothing else inside the file can be taken
    // for the archive.
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    if (archive_read_open_filename(a, NativePath(data.ArcName).constData(), 1 << 16) != ARCHIVE_OK) {
        const int err = archive_errno(a);
        data.OpenResult = err == kFileFormatErrno ? ERAR_BAD_ARCHIVE
                          : err == ENOMEM         ? ERAR_NO_MEMORY
                                                  : ERAR_EOPEN;
        return nullptr;
    }
    data.OpenResult = ERAR_SUCCESS;
    return handle;
}

int RARReadHeader(RarArchive* h, RARHeaderData& header) {
    if (!h)
        return ERAR_UNKNOWN;
    if (h->stickyError != ERAR_SUCCESS)
        return h->stickyError;
    Utf8CharsetScope charset;
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(h->reader.get(), &entry);
    if (r == ARCHIVE_EOF) {
        h->entry = nullptr;
        return ERAR_END_ARCHIVE;
    }
    if (r < ARCHIVE_WARN) {
        h->entry = nullptr;
        return Fail(h, MapReadError(h->reader.get()));
    }
    // ARCHIVE_WARN: usually a name that did not convert; the raw bytes are used then.
    h->entry = entry;
    header = RARHeaderData();
    header.FileName = EntryPathName(entry);
    h->memberName = header.FileName;
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR)
        header.Flags |= RHDF_DIRECTORY;
    if (archive_entry_is_encrypted(entry))
        header.Flags |= RHDF_ENCRYPTED;
    header.IsSymlink = type == AE_IFLNK;
    header.UnpSize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    header.MTime = archive_entry_mtime_is_set(entry) ? qint64(archive_entry_mtime(entry)) : 0;
    return ERAR_SUCCESS;
}

int RARProcessFile(RarArchive* h, int operation, const QString& destPath, const QString& destName) {
    if (!h)
        return ERAR_UNKNOWN;
    if (h->stickyError != ERAR_SUCCESS)
        return h->stickyError;
    if (!h->entry)
        return ERAR_BAD_DATA; // no current header
    Utf8CharsetScope charset;
    archive_entry* entry = h->entry;
    h->entry = nullptr; // one operation per header
    if (operation == RAR_SKIP) {
        if (archive_read_data_skip(h->reader.get()) < ARCHIVE_WARN)
            return Fail(h, MapReadError(h->reader.get()));
        return ERAR_SUCCESS;
    }
    h->entry = entry; // ReadData looks at it
    const mode_t type = archive_entry_filetype(entry);
    int result = ERAR_SUCCESS;
    if (operation == RAR_TEST) {
        result = type == AE_IFREG ? ReadData(h, [](const char*, qint64) { return true; }) : ERAR_SUCCESS;
    } else if (operation == RAR_EXTRACT) {
        QString target = destName;
        if (target.isEmpty() && !destPath.isEmpty())
            target = destPath + QLatin1Char('/') + h->memberName.section(QLatin1Char('/'), -1);
        if (target.isEmpty()) {
            result = ERAR_ECREATE;
        } else if (type == AE_IFDIR) {
            result = QDir().mkpath(target) ? ERAR_SUCCESS : ERAR_ECREATE;
        } else if (type != AE_IFREG) {
            result = ERAR_ECREATE; // links and devices are never made from an archive
        } else if (archive_entry_is_data_encrypted(entry)) {
            result = ERAR_MISSING_PASSWORD;
        } else {
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly)) {
                result = ERAR_ECREATE;
            } else {
                result = ReadData(
                    h, [&](const char* data, qint64 size) { return file.write(data, size) == size; });
                if (result == ERAR_SUCCESS) {
                    if (!file.commit())
                        result = ERAR_EWRITE;
                } else {
                    file.cancelWriting();
                }
            }
        }
    } else {
        result = ERAR_UNKNOWN;
    }
    h->entry = nullptr;
    return result;
}

int RARCloseArchive(RarHandle& handle) {
    if (!handle)
        return ERAR_ECLOSE;
    handle.reset();
    return ERAR_SUCCESS;
}

void RARSetProcessDataProc(RarArchive* handle, RarProcessDataProc proc) {
    if (handle)
        handle->proc = std::move(proc);
}

QString RarErrorText(int code) {
    switch (code) {
    case 12:
        return QStringLiteral("CRC error");
    case 13:
        return QStringLiteral("Bad volume");
    case 14:
        return QStringLiteral("Unknown archive format");
    case 15:
        return QStringLiteral("Volume open error");
    case 16:
        return QStringLiteral("File create error");
    case 17:
        return QStringLiteral("File close error");
    case 18:
        return QStringLiteral("Read error");
    case 19:
        return QStringLiteral("Write error");
    default:
        return QString();
    }
}

} // namespace zev
