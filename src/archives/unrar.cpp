#include "archives/unrar.h"

#include "archives/extract_target.h"
#include "archives/libarchive_util.h"
#include "platform/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace zev {

namespace {

// The archive bytes as libarchive reads them. libarchive 3.6's RAR 5 decoder trusts the
// compressed stream to end with the member: when a damaged member decodes short it goes on
// parsing whatever follows as more blocks, its count of remaining data goes negative, and it
// asks for a buffer of nearly 2^64 bytes (reporting the member as complete when that fails).
// So while a member's data is read, the stream ends where that member's data ends: the blocks
// handed over never cross the end of a data area (plus the few bytes libarchive reads past a
// block), and asked for more there, the stream says end of file.
class ArchiveStream {
public:
    bool Open(const QString& path);
    // Ends of the data areas found by ScanRar5Headers, each plus kReadPastData.
    void SetDataBounds(std::vector<qint64> bounds) { bounds_ = std::move(bounds); }
    // Between these two calls nothing is handed over beyond the end of the current data area.
    void BeginMemberData();
    void EndMemberData() { memberEnd_ = -1; }

    QFile& File() { return file_; }

    static la_ssize_t Read(struct archive* a, void* self, const void** buffer);
    static la_int64_t Skip(struct archive* a, void* self, la_int64_t request);
    static la_int64_t Seek(struct archive* a, void* self, la_int64_t offset, int whence);

private:
    QFile file_;
    qint64 position_ = 0; // next byte to hand over
    std::vector<qint64> bounds_;
    qint64 memberEnd_ = -1; // -1: not reading member data, or no bound known
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
};

// The decoder reads up to 4 bytes past the last block of a member (padding for its bit
// reader), and the smallest block header it parses is 3 bytes + a 6-byte look-ahead, so a
// bound 4 bytes past the data keeps every sound member whole and stops before any block
// header beyond it can be read.
constexpr qint64 kReadPastData = 4;

bool ArchiveStream::Open(const QString& path) {
    // By the real bytes of the path (names need not be UTF-8), and only regular files: a FIFO
    // or a device would block or never end.
    const QByteArray native = NativePath(path);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    return file_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
}

void ArchiveStream::BeginMemberData() {
    const auto it = std::lower_bound(bounds_.begin(), bounds_.end(), position_);
    memberEnd_ = it != bounds_.end() ? *it : -1;
}

la_ssize_t ArchiveStream::Read(struct archive* a, void* self, const void** buffer) {
    auto* s = static_cast<ArchiveStream*>(self);
    qint64 limit = s->position_ + qint64(s->buffer_.size());
    if (s->memberEnd_ >= 0) {
        if (s->position_ >= s->memberEnd_)
            return 0;
        limit = std::min(limit, s->memberEnd_);
    }
    const auto next = std::upper_bound(s->bounds_.begin(), s->bounds_.end(), s->position_);
    if (next != s->bounds_.end())
        limit = std::min(limit, *next);
    if (!s->file_.seek(s->position_)) {
        archive_set_error(a, EIO, "Seek error");
        return -1;
    }
    const qint64 n = s->file_.read(s->buffer_.data(), limit - s->position_);
    if (n < 0) {
        archive_set_error(a, EIO, "Read error");
        return -1;
    }
    s->position_ += n;
    *buffer = s->buffer_.data();
    return la_ssize_t(n);
}

la_int64_t ArchiveStream::Skip(struct archive*, void* self, la_int64_t request) {
    auto* s = static_cast<ArchiveStream*>(self);
    qint64 end = s->file_.size();
    if (s->memberEnd_ >= 0)
        end = std::min(end, s->memberEnd_);
    const qint64 step = std::clamp<qint64>(request, 0, std::max<qint64>(0, end - s->position_));
    s->position_ += step;
    return step;
}

la_int64_t ArchiveStream::Seek(struct archive* a, void* self, la_int64_t offset, int whence) {
    auto* s = static_cast<ArchiveStream*>(self);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = s->position_;
    else if (whence == SEEK_END)
        base = s->file_.size();
    if ((offset > 0 && base > std::numeric_limits<qint64>::max() - offset) || base + offset < 0) {
        archive_set_error(a, EINVAL, "Seek error");
        return ARCHIVE_FATAL;
    }
    s->position_ = base + offset;
    return s->position_;
}

// A RAR 5 variable-length integer: 7 bits a byte, low bits first.
bool ReadVint(const unsigned char*& p, const unsigned char* end, quint64& value) {
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char b = *p++;
        value |= quint64(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// Walks the base headers of a RAR 5 archive (without reading member data) and returns where
// each data area ends, plus kReadPastData, in file order. Empty for other archives, for
// volumes of a multi-volume set (whose blocks go on in the next file) and from an encrypted
// header on (nothing after it can be read without the password).
std::vector<qint64> ScanRar5Headers(QFile& file) {
    static constexpr std::array<unsigned char, 8> kSignature{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    // Larger headers do not occur (the format's own limit is 2 MB).
    constexpr quint64 kMaxHeaderSize = 2 * 1024 * 1024;
    constexpr int kMaxHeaders = 1 << 20;
    enum : quint64 { kMainHeader = 1, kFileHeader = 2, kServiceHeader = 3, kEncryptionHeader = 4, kEndHeader = 5 };

    std::vector<qint64> bounds;
    const qint64 size = file.size();
    std::array<unsigned char, 8> signature{};
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(signature.data()), 8) != 8 || signature != kSignature)
        return {};
    qint64 pos = 8;
    std::vector<unsigned char> header;
    for (int count = 0; count < kMaxHeaders && pos < size; ++count) {
        // CRC32, then the header size as a vint of at most 3 bytes.
        std::array<unsigned char, 7> lead{};
        if (!file.seek(pos))
            break;
        const qint64 got = file.read(reinterpret_cast<char*>(lead.data()), qint64(lead.size()));
        if (got < 5)
            break;
        const unsigned char* p = lead.data() + 4;
        quint64 headerSize = 0;
        if (!ReadVint(p, lead.data() + got, headerSize) || headerSize == 0 || headerSize > kMaxHeaderSize)
            break;
        const qint64 headerStart = pos + (p - lead.data());
        header.resize(headerSize);
        if (!file.seek(headerStart) || file.read(reinterpret_cast<char*>(header.data()), qint64(headerSize)) !=
                                           qint64(headerSize))
            break;
        p = header.data();
        const unsigned char* end = header.data() + header.size();
        quint64 type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!ReadVint(p, end, type) || !ReadVint(p, end, flags))
            break;
        if ((flags & 0x01) && !ReadVint(p, end, extraSize))
            break;
        if ((flags & 0x02) && !ReadVint(p, end, dataSize))
            break;
        if (type == kEncryptionHeader)
            break;
        if (type == kMainHeader) {
            quint64 archiveFlags = 0;
            if (!ReadVint(p, end, archiveFlags) || (archiveFlags & 0x01)) // a volume
                return {};
        }
        const qint64 dataStart = headerStart + qint64(headerSize);
        if (dataSize > quint64(std::numeric_limits<qint64>::max() - dataStart))
            break;
        const qint64 dataEnd = dataStart + qint64(dataSize);
        if ((type == kFileHeader || type == kServiceHeader) && dataSize > 0)
            bounds.push_back(dataEnd + kReadPastData);
        if (type == kEndHeader)
            break;
        pos = dataEnd;
    }
    return bounds;
}

} // namespace

class RarArchive {
public:
    ArchiveStream stream;
    ArchiveReadPtr reader;
    archive_entry* entry = nullptr; // owned by the reader, valid until the next header
    QString memberName;
    qint64 declaredSize = -1; // unpacked size from the header; -1 when not given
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
// The data must come to the declared size exactly: a member that ends early or runs on is
// damaged (the data check over the declared size would fail), whatever the decoder says.
int ReadData(RarArchive* h, const std::function<bool(const char*, qint64)>& sink) {
    std::vector<char> buffer(1 << 16);
    qint64 total = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(h->reader.get(), buffer.data(), buffer.size());
        if (n == 0)
            return h->declaredSize >= 0 && total != h->declaredSize ? ERAR_BAD_DATA : ERAR_SUCCESS;
        if (n > 0 && h->declaredSize >= 0 && n > h->declaredSize - total)
            return ERAR_BAD_DATA; // more than declared: stop before writing it
        if (n < 0) {
            if (archive_entry_is_data_encrypted(h->entry))
                return ERAR_MISSING_PASSWORD;
            const int code = MapReadError(h->reader.get());
            // A FATAL state leaves the reader unusable; a FAILED member can be passed over.
            if (n == ARCHIVE_FATAL)
                h->stickyError = code;
            return code;
        }
        total += n;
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
    ArchiveStream& stream = handle->stream;
    if (!stream.Open(data.ArcName)) {
        data.OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    stream.SetDataBounds(ScanRar5Headers(stream.File()));
    archive_read_set_seek_callback(a, &ArchiveStream::Seek);
    if (archive_read_open2(a, &stream, nullptr, &ArchiveStream::Read, &ArchiveStream::Skip, nullptr) !=
        ARCHIVE_OK) {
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
    // The size is the archive's word, used for display and to check the data against; nothing
    // is allocated from it.
    h->declaredSize = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0
                          ? qint64(archive_entry_size(entry))
                          : -1;
    header.UnpSize = std::max<qint64>(h->declaredSize, 0);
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
    struct MemberDataScope {
        ArchiveStream& stream;
        explicit MemberDataScope(ArchiveStream& s) : stream(s) { stream.BeginMemberData(); }
        ~MemberDataScope() { stream.EndMemberData(); }
    } memberData(h->stream);
    if (operation == RAR_SKIP) {
        // Skipping a member of a solid archive decodes it, so a damaged one fails here too.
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
            // Through the unpacker's writer: a journaled temporary name, synced, then renamed,
            // so that a kill leaves no short file under the target's name and no leftover.
            const QFileInfo info(target);
            ExtractTarget out(info.absolutePath());
            if (!out.Ok()) {
                result = ERAR_ECREATE;
            } else {
                int read = ERAR_SUCCESS;
                const QString error = out.WriteFile({info.fileName()}, 0, [&](const ExtractTarget::Sink& sink) {
                    read = ReadData(h, sink);
                    return read == ERAR_SUCCESS ? QString() : RarErrorText(read);
                });
                if (read != ERAR_SUCCESS)
                    result = read;
                else if (!error.isEmpty() || !out.Finish().isEmpty())
                    result = ERAR_EWRITE;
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
