/*
 * Copies one named member of a ZIP or RAR archive to a target path, returning empty text on
 * success or a reason on failure. CopyArchiveMember checks the name, joins it to the inner folder
 * and dispatches on the archive mode. The ZIP path streams the member through libzip into a
 * QSaveFile, while the RAR path walks the headers with the unrar wrapper until the member's name
 * comes up.
 */
#include "viewing/member_copy.h"

#include "archives/archive_path.h"
#include "archives/unrar.h"

#include <QFile>
#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace zev {

namespace {

// Deleters for unique_ptr: every early return closes the member before the archive, and discarding
// a read-only archive writes nothing.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

QString CopyZipMember(const QString& archiveFile, const QString& member, const QString& target) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &error));
    if (!archive)
        return QStringLiteral("The archive cannot be opened");
    const zip_int64_t index = zip_name_locate(archive.get(), member.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return QStringLiteral("The member is not in the archive");
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!in)
        return QString::fromUtf8(zip_strerror(archive.get()));
    // Nothing reaches target before commit, so each early return below leaves any existing target
    // unchanged.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0)
            return QString::fromUtf8(zip_file_strerror(in.get()));
        if (n == 0)
            break;
        // A short write ends the copy with the device's error; the uncommitted file is dropped.
        if (out.write(buffer, n) != n)
            return out.errorString();
    }
    if (!out.commit())
        return out.errorString();
    return {};
}

QString CopyRarMember(const QString& archiveFile, const QString& member, const QString& target) {
    RAROpenArchiveData open;
    open.ArcName = archiveFile;
    open.OpenMode = RAR_OM_EXTRACT;
    RarHandle h = RAROpenArchive(open);
    if (!h)
        return RarErrorText(open.OpenResult);
    RARHeaderData header;
    int r = ERAR_SUCCESS;
    // Entries that do not match are skipped so that the next header read moves on; a directory
    // with the member's name is passed over as well.
    while ((r = RARReadHeader(h.get(), header)) == ERAR_SUCCESS) {
        if (header.FileName == member && (header.Flags & RHDF_DIRECTORY) != RHDF_DIRECTORY) {
            const int done = RARProcessFile(h.get(), RAR_EXTRACT, {}, target);
            RARCloseArchive(h);
            return done == ERAR_SUCCESS ? QString() : RarErrorText(done);
        }
        RARProcessFile(h.get(), RAR_SKIP, {}, {});
    }
    RARCloseArchive(h);
    return QStringLiteral("The member is not in the archive");
}

} // namespace

QString CopyArchiveMember(const QString& archiveFile, int archiveMode, const QString& innerFolder,
                          const QString& name, const QString& target) {
    // Refusing slashes and the dot names keeps the joined path from naming another folder's entry.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return QStringLiteral("Not a member name");
    // For example, innerFolder "docs" and name "a.txt" give "docs/a.txt"; an empty folder leaves
    // "a.txt".
    const QString member = innerFolder.isEmpty() ? name : innerFolder + u'/' + name;
    if (archiveMode == ArchiveModeZip)
        return CopyZipMember(archiveFile, member, target);
    if (archiveMode == ArchiveModeRar)
        return CopyRarMember(archiveFile, member, target);
    return QStringLiteral("Not an archive");
}

} // namespace zev
