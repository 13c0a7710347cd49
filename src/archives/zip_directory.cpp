/*
 * Lists a ZIP file's members by reading its central directory with plain file reads.
 * ReadZipDirectory finds the end record in the file's tail and follows the ZIP64 locator when that
 * record holds placeholders. It checks that the directory lies inside the file, reads the
 * directory at once and walks its entries, taking sizes from ZIP64 extra fields and names from
 * Unicode path fields or ZipNameText. U16, U32 and U64 decode every little-endian field, and
 * Failure turns a libzip error code into the result the caller gets.
 */
#include "archives/zip_directory.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kEntrySignature = 0x02014b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kMaxCommentSize = 0xFFFF;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kUnicodePathExtraId = 0x7075;

// The upper half of code page 437, the encoding of ZIP names without the UTF-8 flag.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0
};

// Builds the value byte by byte, low byte first, so it reads at any alignment on any host; the
// caller must keep p and the bytes after it inside the buffer.
quint16 U16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint16(b[0] | (b[1] << 8));
}

quint32 U32(const char* p) {
    return quint32(U16(p)) | (quint32(U16(p + 2)) << 16);
}

quint64 U64(const char* p) {
    return quint64(U32(p)) | (quint64(U32(p + 4)) << 32);
}

// The standard reflected CRC-32 of ZIP, used only to check a Unicode path field against the legacy
// name; the lookup table is built once, on the first call.
quint32 Crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Loops because pread may return fewer bytes than asked. A zero return (the file ends first) or an
// error gives false, so a cut file fails instead of yielding a partly filled buffer.
bool ReadAt(int fd, qint64 offset, qint64 size, QByteArray& out) {
    out.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), off_t(offset + done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The message is libzip's own text for code, so these errors read like those libzip gives when it
// opens an archive.
ListResult Failure(int code) {
    ListResult result;
    result.Status = ListStatus::Failed;
    result.Code = code;
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    result.Message = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return result;
}

} // namespace

// Valid UTF-8 wins even without the flag, and plain ASCII is valid UTF-8, so only names with
// invalid sequences reach CP437. There each byte b of 0x80 or more maps to kCp437High[b - 0x80],
// so 0x81 takes entry 1.
QString ZipNameText(const QByteArray& raw, bool utf8Flag) {
    if (utf8Flag || QByteArrayView(raw).isValidUtf8())
        return QString::fromUtf8(raw);
    QString text;
    text.reserve(raw.size());
    for (const char ch : raw) {
        const auto b = quint8(ch);
        text += b < 0x80 ? QChar(char16_t(b)) : QChar(kCp437High[b - 0x80]);
    }
    return text;
}

ListResult ReadZipDirectory(const QByteArray& nativePath, const QString& archiveFile, ArchiveListing& listing) {
    FdCloser file{::open(nativePath.constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return Failure(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN);
    // Only regular files are read: a FIFO or device could block or never end.
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Failure(ZIP_ER_OPEN);
    const qint64 size = qint64(st.st_size);
    if (size < kEndSize)
        return Failure(ZIP_ER_NOZIP);

    // The end record sits in the last 22 bytes plus at most a 64 KiB comment; the last one
    // whose comment reaches exactly to the end of the file is it.
    const qint64 tailSize = std::min(size, kEndSize + kMaxCommentSize);
    QByteArray tail;
    if (!ReadAt(file.fd, size - tailSize, tailSize, tail))
        return Failure(ZIP_ER_READ);
    // Example: a 1000-byte file without a comment gives tailSize 1000. The scan starts at i = 978,
    // where the signature and a comment length of 0 make 978 + 22 + 0 = 1000, so end and endOffset
    // are both 978.
    qint64 end = -1;
    for (qint64 i = tailSize - kEndSize; i >= 0; --i) {
        const char* p = tail.constData() + i;
        if (U32(p) == kEndSignature && i + kEndSize + U16(p + 20) == tailSize) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return Failure(ZIP_ER_NOZIP);
    const char* e = tail.constData() + end;
    const qint64 endOffset = size - tailSize + end;
    // Per the format, +4 and +6 are this disk's number and the directory's start disk, and +8 and
    // +10 are the entry counts on this disk and in all; a split archive fails here.
    if (U16(e + 4) != 0 || U16(e + 6) != 0 || U16(e + 8) != U16(e + 10))
        return Failure(ZIP_ER_MULTIDISK);
    quint64 count = U16(e + 10);
    quint64 directorySize = U32(e + 12);
    quint64 directoryOffset = U32(e + 16);
    qint64 directoryEnd = endOffset;

    // ZIP64: the counts and offsets of the end record are placeholders; the ZIP64 end record,
    // found through the locator just before the end record, has the real ones.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        // The 20-byte locator lies right before the end record and gives at +8 the offset of the
        // 56-byte ZIP64 end record, whose entry total, directory size and directory offset sit at
        // +32, +40 and +48.
        QByteArray locator;
        if (endOffset < 20 || !ReadAt(file.fd, endOffset - 20, 20, locator) ||
            U32(locator.constData()) != kZip64LocatorSignature)
            return Failure(ZIP_ER_INCONS);
        const quint64 recordOffset = U64(locator.constData() + 8);
        QByteArray record;
        if (recordOffset + 56 > quint64(endOffset - 20) || !ReadAt(file.fd, qint64(recordOffset), 56, record) ||
            U32(record.constData()) != kZip64EndSignature)
            return Failure(ZIP_ER_INCONS);
        count = U64(record.constData() + 32);
        directorySize = U64(record.constData() + 40);
        directoryOffset = U64(record.constData() + 48);
        directoryEnd = qint64(recordOffset);
    }
    // The directory must lie before its end record: an archive cut at its start (or a
    // directory pointing past the file) is not read.
    if (directoryOffset > quint64(directoryEnd) || directorySize > quint64(directoryEnd) - directoryOffset)
        return Failure(ZIP_ER_INCONS);
    // Each entry takes at least 46 bytes: a count the directory cannot hold is a lie.
    if (count > directorySize / 46 + 1)
        return Failure(ZIP_ER_INCONS);
    QByteArray directory;
    if (!ReadAt(file.fd, qint64(directoryOffset), qint64(directorySize), directory))
        return Failure(ZIP_ER_READ);

    ListResult result;
    result.Status = ListStatus::Complete;
    ArchiveListing out;
    // count was capped by the directory size above, so reserving it cannot grow huge on a false
    // header; the extra slot is entry 0, the archive itself.
    out.reserve(qsizetype(count) + 1);
    out.append(Arhi_info{archiveFile, 0, 0});
    const char* data = directory.constData();
    const qint64 total = directory.size();
    qint64 pos = 0;
    // Each entry is 46 fixed bytes, then name, extra field and comment, whose lengths sit at +28,
    // +30 and +32; bounds are checked before any of them is read.
    for (quint64 k = 0; k < count; ++k) {
        const char* p = data + pos;
        bool broken = pos + 46 > total || U32(p) != kEntrySignature;
        qint64 nameLength = 0, extraLength = 0, commentLength = 0;
        if (!broken) {
            nameLength = U16(p + 28);
            extraLength = U16(p + 30);
            commentLength = U16(p + 32);
            broken = pos + 46 + nameLength + extraLength + commentLength > total;
        }
        if (broken) {
            // Nothing usable was read yet, so the listing fails whole and the caller's listing
            // stays as it was.
            if (k == 0)
                return Failure(ZIP_ER_INCONS);
            // What was read before the break is shown; the rest is lost.
            result.Status = ListStatus::Damaged;
            result.Code = ZIP_ER_INCONS;
            result.Message = Failure(ZIP_ER_INCONS).Message;
            break;
        }
        // Bit 11 of the flags at +8 marks a UTF-8 name; +24 is the 32-bit unpacked size.
        const bool utf8Flag = (U16(p + 8) & 0x0800) != 0;
        quint64 unpacked = U32(p + 24);
        const QByteArray raw(p + 46, qsizetype(nameLength));
        QString name;
        // Extra fields: the ZIP64 sizes, and a UTF-8 name that tools without the UTF-8 flag
        // write beside the legacy one (valid while its checksum matches that name).
        const char* extra = p + 46 + nameLength;
        // Each field is a 2-byte ID, a 2-byte length and its data; a field whose length overruns
        // the block ends the scan, so reads never leave this entry.
        for (qint64 x = 0; x + 4 <= extraLength;) {
            const quint16 id = U16(extra + x);
            const qint64 length = U16(extra + x + 2);
            const char* field = extra + x + 4;
            if (x + 4 + length > extraLength)
                break;
            // The ZIP64 field's first 8 bytes are the unpacked size, used only when the 32-bit
            // size is the 0xFFFFFFFF placeholder. A Unicode path counts only in version 1 and with
            // the CRC-32 at +1 equal to that of the raw legacy name.
            if (id == kZip64ExtraId && U32(p + 24) == 0xFFFFFFFF && length >= 8)
                unpacked = U64(field);
            else if (id == kUnicodePathExtraId && length >= 5 && quint8(field[0]) == 1 &&
                     U32(field + 1) == Crc32(raw))
                name = QString::fromUtf8(field + 5, qsizetype(length - 5));
            x += 4 + length;
        }
        if (name.isNull())
            name = ZipNameText(raw, utf8Flag);
        Arhi_info entry;
        entry.Name = std::move(name);
        entry.Size = qint64(unpacked);
        // For example "docs/" becomes "docs" with size 0 and the directory flags.
        if (entry.Name.endsWith(QLatin1Char('/'))) {
            entry.Name.chop(1);
            entry.Size = 0;
            entry.Flags = kArchiveDirectoryFlags;
        } else {
            entry.Flags = kZipFileFlags;
        }
        out.append(std::move(entry));
        pos += 46 + nameLength + extraLength + commentLength;
    }
    // listing is replaced only here, so each Failure above leaves it untouched, while Damaged
    // still delivers the entries read before the break.
    listing = std::move(out);
    return result;
}

} // namespace zev
