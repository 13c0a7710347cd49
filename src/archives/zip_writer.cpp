/*
 * Adds files and folders to ZIP archives and deletes, replaces and renames their members through
 * libzip. Each public function builds one ZipChange, which opens the archive with OpenZipForChange
 * and queues the edits on the open zip_t. Each then ends with Commit, where zip_close writes
 * everything while progress and cancel callbacks report to the environment. Any early return
 * destroys the ZipChange uncommitted, and its destructor discards the queued edits. Delete and
 * rename find members through the name-to-index map of Names; add goes through AddFile and
 * AddDirectory.
 */
#include "archives/zip_writer.h"

#include "archives/archive_ops_internal.h"
#include "archives/zip_commit.h"

#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zip.h>

#include <sys/stat.h>

namespace zev {

namespace {

// FIFOs, sockets and devices are not data: opening a FIFO blocks until a writer comes, and a
// device like /dev/urandom never ends. Links are followed, as for the files they name.
bool IsSpecialFile(const QString& path) {
    // stat, not lstat, so a link is judged by what it points to; a path that cannot be stat-ed
    // counts as not special and is left to the caller's other tests.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// One change of one archive: open, change, Commit. Destroyed without a commit, nothing is
// written.
class ZipChange {
public:
    ZipChange(const ArchiveEnvironment& env, const QString& archive, bool create)
        : m_env(env), m_archive(archive) {
        m_zip = OpenZipForChange(archive, create, &m_error);
    }
    // Commit nulls m_zip on every path, so this discards only an archive that was never closed.
    ~ZipChange() {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipChange(const ZipChange&) = delete;
    ZipChange& operator=(const ZipChange&) = delete;

    zip_t* get() const { return m_zip; }
    const QString& OpenError() const { return m_error; }

    // Member name -> index, for the look-ups of delete and rename.
    QHash<QString, zip_int64_t> Names() const {
        QHash<QString, zip_int64_t> names;
        // ZIP_FL_ENC_GUESS lets libzip convert names not flagged UTF-8, so keys compare with the
        // UTF-8 names callers pass. Indices without a name are skipped; when two members share a
        // name, the later index wins.
        const zip_int64_t count = zip_get_num_entries(m_zip, 0);
        names.reserve(qsizetype(count));
        for (zip_int64_t i = 0; i < count; ++i)
            if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
                names.insert(QString::fromUtf8(name), i);
        return names;
    }

    // zip_strerror gives the last error recorded on this archive, so this must be called right
    // after the failed libzip call.
    QString Failure(const QString& what) const {
        return m_archive + QStringLiteral(": ") + what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(m_zip));
    }

    // Both callbacks are captureless lambdas because libzip takes plain function pointers; this
    // rides along as their state and outlives zip_close. Progress is clamped to 1..100, so 0.004
    // done shows as 1 rather than 0, and a non-zero cancel return makes libzip abort the close.
    ArchiveResult Commit() {
        zip_register_progress_callback_with_state(
            m_zip, 0.01,
            [](zip_t*, double done, void* self) {
                auto* change = static_cast<ZipChange*>(self);
                ReportProgress(change->m_env, LastComponent(change->m_archive), std::clamp(int(done * 100), 1, 100));
            },
            nullptr, this);
        zip_register_cancel_callback_with_state(
            m_zip, [](zip_t*, void* self) { return Cancelled(static_cast<ZipChange*>(self)->m_env) ? 1 : 0; },
            nullptr, this);
        const int closed = zip_close(m_zip);
        // Zero with an empty name clears the progress display whether the close worked or not.
        ReportProgress(m_env, QString(), 0);
        if (closed == 0) {
            m_zip = nullptr; // written and freed
            return ArchiveResult::Success();
        }
        const QString why = QString::fromUtf8(zip_strerror(m_zip));
        zip_discard(m_zip); // removes libzip's temporary file; the old archive is untouched
        m_zip = nullptr;
        return ArchiveResult::Failure(m_archive + QStringLiteral(": ") + why +
                                      QStringLiteral(". The archive was left unchanged."));
    }

private:
    const ArchiveEnvironment& m_env;
    QString m_archive;
    zip_t* m_zip = nullptr;
    QString m_error;
};

// Start 0 and length -1 take the whole file. ZIP_FL_OVERWRITE replaces a member of the same name,
// which ZipReplace relies on. libzip takes over the source only when zip_file_add succeeds, so on
// failure it is freed here.
bool AddFile(ZipChange& change, const QString& file, const QString& name, QString* error) {
    zip_source_t* source = zip_source_file(change.get(), QFile::encodeName(file).constData(), 0, -1);
    if (!source) {
        *error = change.Failure(file);
        return false;
    }
    const zip_int64_t index =
        zip_file_add(change.get(), name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        *error = change.Failure(name);
        return false;
    }
    // The level zip itself uses: level 9 costs much time for little gain.
    zip_set_file_compression(change.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    return true;
}

// source: the folder the entry stands for; the entry takes its modification time (libzip would
// stamp it with the time of packing). Empty for folders that only lead to an inner folder.
bool AddDirectory(ZipChange& change, const QString& name, QString* error, const QString& source = QString()) {
    // libzip stores directories with a trailing slash, so that is the name looked up. An existing
    // entry is kept as it is, which lets ZipAdd pass the same leading folders many times without
    // failing.
    const QByteArray entry = (name + QLatin1Char('/')).toUtf8();
    if (zip_name_locate(change.get(), entry.constData(), 0) >= 0)
        return true;
    const zip_int64_t index = zip_dir_add(change.get(), name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        *error = change.Failure(name);
        return false;
    }
    if (!source.isEmpty()) {
        const QDateTime modified = QFileInfo(source).lastModified();
        if (modified.isValid())
            zip_file_set_mtime(change.get(), zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0);
    }
    return true;
}

} // namespace

ArchiveResult ZipAdd(const ArchiveEnvironment& env, const QString& archive, const QStringList& files,
                     const QString& innerFolder) {
    ZipChange change(env, archive, true);
    if (!change.get())
        return ArchiveResult::Failure(change.OpenError());
    const QString inner = NormalisedMember(innerFolder);
    // For example innerFolder "a/b" gives prefix "a/b/" and, in the loop below, the folder entries
    // "a" and "a/b".
    const QString prefix = inner.isEmpty() ? QString() : inner + QLatin1Char('/');
    QString error;
    // The folders leading to the inner folder, so that the new members have a place to show.
    if (!inner.isEmpty()) {
        QString path;
        for (const QString& part : inner.split(QLatin1Char('/'))) {
            path += path.isEmpty() ? part : QLatin1Char('/') + part;
            if (!AddDirectory(change, path, &error))
                return ArchiveResult::Failure(error);
        }
    }
    // Files equal to the archive itself are left out, so packing a folder that holds the archive
    // does not read the archive into itself.
    const QString archiveAbsolute = QFileInfo(archive).absoluteFilePath();
    QStringList skipped;
    for (QString file : files) {
        // "docs/" becomes "docs", so fileName() below is not empty; a lone "/" is kept.
        while (file.size() > 1 && file.endsWith(QLatin1Char('/')))
            file.chop(1);
        const QFileInfo info(file);
        if (!info.exists() && !info.isSymLink())
            return ArchiveResult::Failure(file + QStringLiteral(": no such file or folder"));
        const QString own = prefix + info.fileName();
        if (info.isDir() && !info.isSymLink()) {
            if (!AddDirectory(change, own, &error, file))
                return ArchiveResult::Failure(error);
            // Links to folders are not followed: they could lead out of the tree or in a circle.
            QDirIterator it(file, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QFileInfo child = it.fileInfo();
                // Example: file "/tmp/docs", own "a/docs" and path "/tmp/docs/x/y.txt" give the
                // member "a/docs/x/y.txt".
                const QString name = own + path.mid(file.size());
                if (child.isDir() && !child.isSymLink()) {
                    if (!AddDirectory(change, name, &error, path))
                        return ArchiveResult::Failure(error);
                } else if (IsSpecialFile(path)) {
                    skipped.append(path);
                } else if (child.isFile() && child.absoluteFilePath() != archiveAbsolute) {
                    if (!AddFile(change, path, name, &error))
                        return ArchiveResult::Failure(error);
                }
                if (Cancelled(env))
                    return ArchiveResult::Failure(QStringLiteral("Cancelled. The archive was left unchanged."));
            }
        } else if (IsSpecialFile(file)) {
            skipped.append(file);
        } else if (info.absoluteFilePath() != archiveAbsolute) {
            if (!AddFile(change, file, own, &error))
                return ArchiveResult::Failure(error);
        }
    }
    const ArchiveResult committed = change.Commit();
    if (!committed.Ok || skipped.isEmpty())
        return committed;
    // The rest went in; the caller hears of the special files (and a move keeps its sources).
    return ArchiveResult::Failure(
        skipped.join(QStringLiteral(", ")) +
        QStringLiteral(": not added (a FIFO, socket or device is not read as data)"));
}

ArchiveResult ZipDelete(const ArchiveEnvironment& env, const QString& archive, const QStringList& members) {
    ZipChange change(env, archive, false);
    if (!change.get())
        return ArchiveResult::Failure(change.OpenError());
    const QHash<QString, zip_int64_t> names = change.Names();
    // Indices are collected in a set first, so a member matched by two requests, as "a/x" is by
    // both "a" and "a/x", is deleted once. A request "a" also takes the stored directory entry
    // "a/", since that starts with "a/".
    QSet<zip_int64_t> doomed;
    for (const QString& member : members) {
        const QString m = NormalisedMember(member);
        if (m.isEmpty())
            continue;
        const QString below = m + QLatin1Char('/');
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            if (it.key() == m || it.key().startsWith(below))
                doomed.insert(it.value());
    }
    for (const zip_int64_t index : doomed)
        if (zip_delete(change.get(), zip_uint64_t(index)) != 0)
            return ArchiveResult::Failure(change.Failure(QStringLiteral("delete")));
    return change.Commit();
}

ArchiveResult ZipReplace(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                         const QString& file) {
    ZipChange change(env, archive, false);
    if (!change.get())
        return ArchiveResult::Failure(change.OpenError());
    QString error;
    if (!AddFile(change, file, NormalisedMember(member), &error))
        return ArchiveResult::Failure(error);
    return change.Commit();
}

ArchiveResult ZipRename(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                        const QString& newName) {
    ZipChange change(env, archive, false);
    if (!change.get())
        return ArchiveResult::Failure(change.OpenError());
    const QString from = NormalisedMember(member);
    const QString to = NormalisedMember(newName);
    if (from.isEmpty() || to.isEmpty())
        return ArchiveResult::Failure(archive + QStringLiteral(": no name"));
    const QHash<QString, zip_int64_t> names = change.Names();
    bool any = false;
    // Example: with from "a" and to "b", "a" becomes "b", "a/x.txt" becomes "b/x.txt" and the
    // directory entry "a/" becomes "b/", while "ab" is left alone because the prefix test needs
    // the slash.
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        QString renamed;
        if (it.key() == from)
            renamed = to;
        else if (it.key().startsWith(from + QLatin1Char('/')))
            renamed = to + it.key().mid(from.size());
        else
            continue;
        any = true;
        if (zip_file_rename(change.get(), zip_uint64_t(it.value()), renamed.toUtf8().constData(), ZIP_FL_ENC_UTF_8) != 0)
            return ArchiveResult::Failure(change.Failure(renamed));
    }
    // Nothing matched: this fails before Commit, so the archive is not rewritten.
    if (!any)
        return ArchiveResult::Failure(archive + QStringLiteral(": ") + from + QStringLiteral(" not found"));
    return change.Commit();
}

} // namespace zev
