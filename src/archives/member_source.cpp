/*
 * Reads the members of ZIP, RAR and the read-only archive formats one after the other through one
 * interface, with libzip, the RAR adapter and libarchive underneath. OpenMemberSource picks the
 * back end from the archive's name and returns null with *error set when it cannot open it. A
 * caller calls Next to move to a member, then Extract or Read for that member; each back end keeps
 * its own place (ZipSource an index, RarSource a pending flag, libarchive its reader's position).
 * Failures in Next land in m_error, while Extract and Read return their failure as text.
 */
#include "archives/member_source.h"

#include "archives/archive_path.h"
#include "archives/libarchive_util.h"
#include "archives/unrar.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <sys/stat.h>

#include <cstdio>

#include <vector>

namespace zev {

namespace {

// --- ZIP ---

class ZipSource final : public MemberSource {
public:
    // m_index starts at -1, so the first Next looks at entry 0 of the m_count entries.
    explicit ZipSource(zip_t* zip) : m_zip(zip), m_count(zip_get_num_entries(zip, 0)) {}
    ~ZipSource() override { zip_discard(m_zip); }

    qint64 Count() const override { return m_count; }

    bool Next(MemberHeader& header) override {
        // The loop body always returns, so this acts as one step: past the last entry every call
        // returns false with no error set.
        while (++m_index < m_count) {
            zip_stat_t st;
            zip_stat_init(&st);
            // ZIP_FL_ENC_GUESS lets libzip guess the name's encoding; an entry without a name
            // counts as a failure and takes libzip's last error text.
            if (zip_stat_index(m_zip, zip_uint64_t(m_index), ZIP_FL_ENC_GUESS, &st) != 0 ||
                !(st.valid & ZIP_STAT_NAME)) {
                m_error = QString::fromUtf8(zip_strerror(m_zip));
                return false;
            }
            header = MemberHeader();
            header.Name = QString::fromUtf8(st.name);
            // Only one trailing "/" marks a ZIP directory: "docs/" becomes "docs" with IsDirectory
            // set.
            if (header.Name.endsWith(QLatin1Char('/'))) {
                header.IsDirectory = true;
                header.Name.chop(1);
            }
            // A size or time the entry does not carry becomes 0, which the header treats as
            // unknown.
            header.Size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
            header.MTime = (st.valid & ZIP_STAT_MTIME) ? qint64(st.mtime) : 0;
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            // Archives made on Unix keep st_mode in the upper 16 bits of the external attributes:
            // 0x81A40000 gives mode 0100644, a regular file with Mode 0644. Other systems leave
            // Mode 0 and the flags from the name.
            if (zip_file_get_external_attributes(m_zip, zip_uint64_t(m_index), 0, &system, &attributes) == 0 &&
                system == ZIP_OPSYS_UNIX) {
                const mode_t mode = attributes >> 16;
                header.IsLink = S_ISLNK(mode);
                header.IsSpecial = S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
                header.Mode = int(mode & 07777);
                // Either a trailing "/" or a directory mode marks a directory; the mode never
                // clears the name's verdict.
                header.IsDirectory = header.IsDirectory || S_ISDIR(mode);
            }
            return true;
        }
        return false;
    }

    // Extract and Read both work on m_index, the entry the last Next stopped at.
    QString Extract(ExtractTarget& target, const QStringList& parts, const MemberHeader& header) override {
        // The central directory's size bounds the data: a member that inflates past it is
        // damaged or made to fill the disk.
        return target.WriteFile(
            parts, header.MTime, [&](const ExtractTarget::Sink& sink) { return Read(sink); }, header.Size);
    }

    QString Read(const DataSink& sink) override {
        // Each call opens the entry afresh, so its data always streams from the start.
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(m_index), 0);
        if (!file)
            return QString::fromUtf8(zip_strerror(m_zip));
        std::vector<char> buffer(1 << 16);
        QString cause;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                cause = QString::fromUtf8(zip_file_strerror(file));
                break;
            }
            if (n == 0)
                break;
            // A sink that refuses data ends the loop with cause still empty, so stopping early
            // reports success.
            if (!sink(buffer.data(), n))
                break;
        }
        // The file is closed on every way out of the loop; cause holds only a read error.
        zip_fclose(file);
        return cause;
    }

private:
    zip_t* m_zip;
    qint64 m_count;
    qint64 m_index = -1;
};

// --- RAR, through the adapter ---

class RarSource final : public MemberSource {
public:
    explicit RarSource(RarHandle handle) : m_handle(std::move(handle)) {}
    ~RarSource() override { RARCloseArchive(m_handle); }

    bool Next(MemberHeader& header) override {
        // m_pending is set by Next and cleared by Read, so data left unread by the caller is
        // skipped here before the next header can be read.
        if (m_pending) {
            // The previous member was not extracted: pass over its data.
            m_pending = false;
            const int skip = RARProcessFile(m_handle.get(), RAR_SKIP, QString(), QString());
            if (skip != ERAR_SUCCESS) {
                // The member name kept in m_last tells which member could not be passed over.
                m_error = m_last + QStringLiteral(": ") + RarErrorText(skip);
                return false;
            }
        }
        RARHeaderData data;
        const int read = RARReadHeader(m_handle.get(), data);
        // The end of the archive is a normal end and leaves m_error empty.
        if (read == ERAR_END_ARCHIVE)
            return false;
        if (read != ERAR_SUCCESS) {
            // The adapter can give an empty text for a code, so a generic one stands in.
            m_error = RarErrorText(read).isEmpty() ? QStringLiteral("Read error") : RarErrorText(read);
            return false;
        }
        header = MemberHeader();
        header.Name = data.FileName;
        // Every trailing "/" goes, not just one as in ZIP.
        while (header.Name.endsWith(QLatin1Char('/')))
            header.Name.chop(1);
        // The whole RHDF_DIRECTORY mask must be set, not just any of its bits.
        header.IsDirectory = (data.Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY;
        header.IsLink = data.IsSymlink;
        header.Size = data.UnpSize;
        header.MTime = data.MTime;
        m_last = header.Name;
        m_pending = true;
        return true;
    }

    QString Extract(ExtractTarget& target, const QStringList& parts, const MemberHeader& header) override {
        // The data is checked against the member's declared size as it streams (RAR_TEST);
        // a member that ends early fails, and the target then removes what was written.
        return target.WriteFile(parts, header.MTime, [&](const ExtractTarget::Sink& sink) { return Read(sink); });
    }

    QString Read(const DataSink& sink) override {
        // Cleared first because RAR_TEST consumes this member's data, and a skip in the next Next
        // would then pass over the following member instead.
        m_pending = false;
        bool stopped = false;
        // Returning 0 asks the adapter to stop; stopped records that the refusal came from the
        // sink, so the error code it causes is not reported.
        RARSetProcessDataProc(m_handle.get(), [&sink, &stopped](const char* data, qint64 size) {
            stopped = !sink(data, size);
            return stopped ? 0 : 1;
        });
        const int result = RARProcessFile(m_handle.get(), RAR_TEST, QString(), QString());
        // The callback holds references to locals of this call, so it is removed before they go
        // out of scope.
        RARSetProcessDataProc(m_handle.get(), nullptr);
        if (result == ERAR_SUCCESS || stopped)
            return QString();
        if (result == ERAR_MISSING_PASSWORD)
            return QStringLiteral("encrypted");
        const QString text = RarErrorText(result);
        return text.isEmpty() ? QStringLiteral("Error") : text;
    }

private:
    RarHandle m_handle;
    QString m_last;
    bool m_pending = false;
};

// --- read-only formats through libarchive ---

class LibarchiveSource final : public MemberSource {
public:
    explicit LibarchiveSource(ArchiveReadPtr reader) : m_reader(std::move(reader)) {}

    bool Next(MemberHeader& header) override {
        // The scope must cover the header read, because libarchive converts the name through the
        // thread's locale at that point.
        Utf8CharsetScope charset;
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(m_reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            return false;
        // Only ARCHIVE_FAILED and ARCHIVE_FATAL fail; a warning still yields the header.
        if (r < ARCHIVE_WARN) {
            m_error = QString::fromUtf8(archive_error_string(m_reader.get()));
            return false;
        }
        header = MemberHeader();
        header.Name = EntryPathName(entry);
        while (header.Name.endsWith(QLatin1Char('/')))
            header.Name.chop(1);
        // Leading "./" pairs go after the trailing slashes: "./a/./b/" becomes "a/./b".
        while (header.Name.startsWith(QLatin1String("./")))
            header.Name.remove(0, 2);
        const mode_t type = archive_entry_filetype(entry);
        header.IsDirectory = type == AE_IFDIR;
        // Hard links, symbolic links and devices are all left out.
        header.IsLink = type != AE_IFDIR && type != AE_IFREG;
        // A hard link entry can carry a regular-file type, so it is checked on its own.
        if (archive_entry_hardlink(entry))
            header.IsLink = true;
        header.Size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        header.MTime = archive_entry_mtime_is_set(entry) ? qint64(archive_entry_mtime(entry)) : 0;
        header.Mode = int(archive_entry_perm(entry));
        return true;
    }

    // No size bound is passed, unlike ZIP's Extract.
    QString Extract(ExtractTarget& target, const QStringList& parts, const MemberHeader& header) override {
        return target.WriteFile(parts, header.MTime, [&](const ExtractTarget::Sink& sink) { return Read(sink); });
    }

    QString Read(const DataSink& sink) override {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        la_int64_t written = 0;
        // One zero buffer, 64 KiB, shared by every call and every source.
        static const std::vector<char> zeros(1 << 16);
        for (;;) {
            // offset is where this block starts in the member; a gap between written and offset is
            // a hole.
            const int r = archive_read_data_block(m_reader.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                return QString();
            if (r < ARCHIVE_WARN)
                return QString::fromUtf8(archive_error_string(m_reader.get()));
            // Sparse members: the holes are written as zeros.
            while (written < offset) {
                // The hole goes out in pieces of at most 64 KiB: a 200000-byte gap is sent as
                // 65536, 65536, 65536 and 3392 bytes.
                const qint64 n = std::min<qint64>(offset - written, qint64(zeros.size()));
                // A refusing sink ends reading with success, whether it came during a hole or a
                // block.
                if (!sink(zeros.data(), n))
                    return QString();
                written += n;
            }
            if (size > 0 && !sink(static_cast<const char*>(block), qint64(size)))
                return QString();
            // written moves to the end of this block, so the next hole is measured from there.
            written = offset + la_int64_t(size);
        }
    }

private:
    ArchiveReadPtr m_reader;
};

} // namespace

// Configures reader for the read-only format of fileName. False for names of no such format.
bool SetReadOnlyFormat(struct archive* a, const QString& fileName) {
    // 7z, ISO and cpio enable only their own format and return; each tar name falls through to the
    // tar formats with just the filter its name says, so a ".tar.gz" holding xz data does not
    // open.
    switch (ReadOnlyFormatOfName(fileName)) {
    case ReadOnlyFormat::None:
        return false;
    case ReadOnlyFormat::SevenZip:
        archive_read_support_format_7zip(a);
        return true;
    case ReadOnlyFormat::Iso:
        archive_read_support_format_iso9660(a);
        return true;
    case ReadOnlyFormat::Cpio:
        archive_read_support_format_cpio(a);
        return true;
    case ReadOnlyFormat::Tar:
        break;
    case ReadOnlyFormat::TarGz:
        archive_read_support_filter_gzip(a);
        break;
    case ReadOnlyFormat::TarXz:
        archive_read_support_filter_xz(a);
        break;
    case ReadOnlyFormat::TarBz2:
        archive_read_support_filter_bzip2(a);
        break;
    case ReadOnlyFormat::TarZst:
        archive_read_support_filter_zstd(a);
        break;
    }
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    return true;
}

ArchiveReadPtr OpenReadOnlyArchive(const QString& archive, QString* error) {
    // Opening reads the first bytes of the archive, so the charset scope covers it as well.
    Utf8CharsetScope charset;
    ArchiveReadPtr reader(archive_read_new());
    // A failed allocation and a name of no known format both report "Not an archive".
    if (!reader || !SetReadOnlyFormat(reader.get(), archive)) {
        *error = QStringLiteral("Not an archive");
        return nullptr;
    }
    // QFile::encodeName gives the name in the file system's encoding; 1 << 16 is libarchive's read
    // block size.
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archive).constData(), 1 << 16) != ARCHIVE_OK) {
        *error = QString::fromUtf8(archive_error_string(reader.get()));
        return nullptr;
    }
    return reader;
}

std::unique_ptr<MemberSource> OpenMemberSource(const QString& archive, QString* error) {
    switch (ArchiveModeOfName(archive)) {
    case ArchiveModeZip: {
        int code = 0;
        // On failure zip_open leaves a libzip error code in code, which is turned into text below.
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
        if (!zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, code);
            *error = archive + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            return nullptr;
        }
        // ZipSource owns zip from here and discards it in its destructor.
        return std::make_unique<ZipSource>(zip);
    }
    case ArchiveModeRar: {
        RAROpenArchiveData open;
        open.ArcName = archive;
        open.OpenMode = RAR_OM_EXTRACT;
        RarHandle handle = RAROpenArchive(open);
        if (!handle) {
            *error = archive + QStringLiteral(": ") +
                     (open.OpenResult == ERAR_BAD_ARCHIVE ? QStringLiteral("Not a RAR archive")
                                                          : QStringLiteral("Cannot open the archive"));
            return nullptr;
        }
        return std::make_unique<RarSource>(std::move(handle));
    }
    case ArchiveModeReadOnly: {
        QString why;
        ArchiveReadPtr reader = OpenReadOnlyArchive(archive, &why);
        if (!reader) {
            *error = archive + QStringLiteral(": ") + why;
            return nullptr;
        }
        return std::make_unique<LibarchiveSource>(std::move(reader));
    }
    // Names of no known archive mode end here.
    default:
        *error = archive + QStringLiteral(": not an archive");
        return nullptr;
    }
}

} // namespace zev
