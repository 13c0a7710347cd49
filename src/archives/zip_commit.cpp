/*
 * Opens a ZIP archive for changes through a libzip function source that writes the new archive
 * into a journaled temporary file beside the old one, syncs it and renames it over the old name on
 * commit. OpenZipForChange resolves the path, opens the folder and the existing archive, and hands
 * a CommitSource to libzip. libzip then drives Callback with commands: reads come from ReadFd with
 * pread, and writes go with pwrite into the temporary file. Once the source is created, it owns
 * the CommitSource and deletes it on ZIP_SOURCE_FREE.
 */
#include "archives/zip_commit.h"

#include "platform/fault_seam.h"
#include "platform/temp_journal.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

// State shared by every callback command. Reading and writing keep separate descriptors and
// positions, because libzip reads the old archive while it writes the new one.
struct CommitSource {
    QByteArray RealPath; // the archive file itself, links resolved
    QByteArray Folder;
    QByteArray Name;
    int DirFd = -1;
    int ReadFd = -1; // -1: the archive does not exist yet
    qint64 ReadPos = 0;
    struct stat Stat {};
    JournaledTemp Temp;
    int WriteFd = -1;
    qint64 WritePos = 0;
    qint64 WriteSize = 0;
    // Holds the last failure, which libzip fetches through ZIP_SOURCE_ERROR.
    zip_error_t Error;

    CommitSource() { zip_error_init(&Error); }
    // Runs on ZIP_SOURCE_FREE, or when OpenZipForChange fails before libzip owns the state, and
    // closes whichever descriptors are still open.
    ~CommitSource() {
        if (WriteFd >= 0)
            ::close(WriteFd);
        Temp.Discard();
        if (ReadFd >= 0)
            ::close(ReadFd);
        if (DirFd >= 0)
            ::close(DirFd);
        zip_error_fini(&Error);
    }

    // Returns -1, libzip's failure value, so a case can return the call directly.
    zip_int64_t Fail(int zipError, int sysError) {
        zip_error_set(&Error, zipError, sysError);
        return -1;
    }

    // Loops over short writes and EINTR. WriteSize keeps the largest end reached: writing 100
    // bytes, seeking to 10 and writing 5 leaves WriteSize at 100, which ZIP_SOURCE_SEEK_WRITE
    // measures from.
    bool WriteAll(const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t n = ::pwrite(WriteFd, data, size_t(size), WritePos);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            size -= n;
            WritePos += n;
            WriteSize = std::max(WriteSize, WritePos);
        }
        return true;
    }

    zip_int64_t BeginWrite() {
        // A fresh temporary name in the archive's own folder keeps the rename on one file system.
        // O_EXCL and O_NOFOLLOW refuse a name that already exists or is a link.
        Temp = JournaledTemp(DirFd, Folder);
        WriteFd = ::openat(DirFd, Temp.Name().constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666);
        if (WriteFd < 0) {
            const int e = errno;
            Temp.Done();
            return Fail(ZIP_ER_TMPOPEN, e);
        }
        // The new archive keeps the old one's permissions.
        if (ReadFd >= 0)
            ::fchmod(WriteFd, Stat.st_mode & 07777);
        WritePos = WriteSize = 0;
        return 0;
    }

    zip_int64_t Rollback() {
        if (WriteFd >= 0)
            ::close(WriteFd);
        WriteFd = -1;
        Temp.Discard();
        return 0;
    }

    // Synced before the rename: after a crash the name holds either the old archive or the
    // whole new one.
    zip_int64_t Commit() {
        // Each step runs only while no error is set, and the first error is kept. The close always
        // runs, so the descriptor is released on every path. A nonzero FaultAt value counts as an
        // errno.
        int e = FaultAt("zip.fsync", RealPath);
        if (e == 0 && ::fsync(WriteFd) != 0)
            e = errno;
        if (::close(WriteFd) != 0 && e == 0)
            e = errno;
        WriteFd = -1;
        if (e == 0)
            e = FaultAt("zip.rename", RealPath);
        if (e == 0)
            e = Temp.RenameTo(Name);
        if (e != 0) {
            Temp.Discard();
            return Fail(ZIP_ER_RENAME, e);
        }
        ::fsync(DirFd);
        return 0;
    }

    // libzip removes an archive whose last member went; an empty archive (the end record
    // alone) keeps the file, its name and its place in the panel.
    zip_int64_t WriteEmpty() {
        // 22 bytes: four set, the rest zero-initialized.
        static const char kEmpty[22] = {'P', 'K', 5, 6};
        if (BeginWrite() < 0)
            return -1;
        if (!WriteAll(kEmpty, sizeof kEmpty)) {
            const int e = errno;
            Rollback();
            return Fail(ZIP_ER_WRITE, e);
        }
        return Commit();
    }
};

zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<CommitSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
        // A missing archive reports ENOENT.
        if (s->ReadFd < 0)
            return s->Fail(ZIP_ER_READ, ENOENT); // libzip's sign for "make a new archive"
        auto* st = static_cast<zip_stat_t*>(data);
        // A buffer smaller than zip_stat_t is refused before it is written to.
        if (len < sizeof(zip_stat_t))
            return s->Fail(ZIP_ER_INVAL, 0);
        zip_stat_init(st);
        st->size = zip_uint64_t(s->Stat.st_size);
        st->mtime = s->Stat.st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        s->ReadPos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        if (s->ReadFd < 0)
            return s->Fail(ZIP_ER_READ, EBADF);
        for (;;) {
            // The length is clamped to SSIZE_MAX. At the end of the file pread gives 0, which is
            // returned as the end of the data.
            const ssize_t n =
                ::pread(s->ReadFd, data, size_t(std::min<zip_uint64_t>(len, SSIZE_MAX)), s->ReadPos);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return s->Fail(ZIP_ER_READ, errno);
            s->ReadPos += n;
            return n;
        }
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Offsets from the end use the size that fstat saw at open.
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(s->ReadPos), zip_uint64_t(s->Stat.st_size), data, len, &s->Error);
        if (to < 0)
            return -1;
        s->ReadPos = to;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return s->ReadPos;
    case ZIP_SOURCE_BEGIN_WRITE:
        return s->BeginWrite();
    case ZIP_SOURCE_WRITE: {
        if (const int e = FaultAt("zip.write", s->RealPath))
            return s->Fail(ZIP_ER_WRITE, e);
        if (!s->WriteAll(static_cast<const char*>(data), qint64(len)))
            return s->Fail(ZIP_ER_WRITE, errno);
        return zip_int64_t(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        // Seeking in the output is measured against WriteSize, not against the old archive.
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(s->WritePos), zip_uint64_t(s->WriteSize), data, len, &s->Error);
        if (to < 0)
            return -1;
        s->WritePos = to;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return s->WritePos;
    case ZIP_SOURCE_COMMIT_WRITE:
        return s->Commit();
    case ZIP_SOURCE_ROLLBACK_WRITE:
        return s->Rollback();
    case ZIP_SOURCE_REMOVE:
        // Instead of deleting the file, an archive left without members is written as an empty
        // archive.
        return s->WriteEmpty();
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->Error, data, len);
    case ZIP_SOURCE_FREE:
        // After this case the state is gone, and no other command may reach it.
        delete s;
        return 0;
    default:
        return s->Fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

QString SystemText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

} // namespace

zip_t* OpenZipForChange(const QString& archive, bool create, QString* error) {
    auto state = std::make_unique<CommitSource>();
    const QByteArray path = QFile::encodeName(archive);
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) != nullptr) {
        state->RealPath = resolved;
    } else if (errno == ENOENT && create) {
        // A new archive: its folder must be there; the name is taken as given.
        QByteArray p = path;
        const qsizetype slash = p.lastIndexOf('/');
        // "a.zip" gives ".", "/a.zip" gives "/", "x/a.zip" gives "x".
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : p.left(slash);
        if (::realpath(folder.constData(), resolved) == nullptr) {
            *error = archive + QStringLiteral(": ") + SystemText(errno);
            return nullptr;
        }
        // Only the folder is resolved; the last component is kept as given.
        state->RealPath = QByteArray(resolved) + '/' + p.mid(slash + 1);
    } else {
        *error = archive + QStringLiteral(": ") + SystemText(errno);
        return nullptr;
    }
    const qsizetype slash = state->RealPath.lastIndexOf('/');
    // For a file in the root the slash is at 0, so the folder is "/" and not empty.
    state->Folder = slash == 0 ? QByteArray("/") : state->RealPath.left(slash);
    state->Name = state->RealPath.mid(slash + 1);
    state->DirFd = ::open(state->Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state->DirFd < 0) {
        *error = archive + QStringLiteral(": ") + SystemText(errno);
        return nullptr;
    }
    // O_NONBLOCK: a FIFO under an archive's name must not stop the worker.
    state->ReadFd = ::openat(state->DirFd, state->Name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing file is accepted only with create. ReadFd then stays -1, and STAT tells libzip to
    // build a new archive.
    if (state->ReadFd < 0 && !(errno == ENOENT && create)) {
        *error = archive + QStringLiteral(": ") + SystemText(errno);
        return nullptr;
    }
    // Only regular files are accepted, since pread and fchmod on other kinds would act on
    // something that is not an archive.
    if (state->ReadFd >= 0 && (::fstat(state->ReadFd, &state->Stat) != 0 || !S_ISREG(state->Stat.st_mode))) {
        *error = archive + QStringLiteral(": not a regular file");
        return nullptr;
    }
    zip_error_t ze;
    zip_error_init(&ze);
    // The state is released before the source exists, so a failed create must delete it by hand.
    CommitSource* raw = state.release();
    zip_source_t* source = zip_source_function_create(Callback, raw, &ze);
    if (source == nullptr) {
        delete raw;
        *error = archive + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, create ? ZIP_CREATE : 0, &ze);
    if (zip == nullptr) {
        // Freeing the source sends ZIP_SOURCE_FREE to Callback.
        zip_source_free(source); // frees the state
        *error = archive + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(&ze));
    }
    zip_error_fini(&ze);
    return zip;
}

} // namespace zev
