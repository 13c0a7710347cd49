#pragma once

// The one way the program reads and writes archives. The main window builds one service from
// the settings and hands it to every command family; nothing else assembles an
// ArchiveEnvironment. The service knows the temporary copies (so a path runs through archives
// inside archives at any depth, for reading and for writing) and holds one writer lock per
// outermost archive file, so that the file-operation worker, drops, Compression, write-back
// and Lister saves never commit over each other's change.

#include "archives/archive_ops.h"
#include "archives/member_source.h"
#include "archives/temp_copies.h"
#include "remote/remote_files.h"

#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace zev {

// What the settings say about archives; everything else the service keeps itself.
struct ArchiveServiceSettings {
    QString TempFolder; // ends in "/"
    QString WinRAR;
    bool use_WinRAR = false;
    QString OemCodepage;
    QString PackerFailedText = QStringLiteral("The rar packer failed with exit code ");
    std::function<void(const QString& name, int percent)> Progress;
    std::atomic<bool>* ArchiveBusy = nullptr;
    // Remote folders: the ssh folder, the time limit and the questions (host key, password).
    remote::ConnectOptions Remote;
};

// Where a path lies. A plain path has an empty chain.
struct ArchiveLocation {
    // The virtual path of every archive the path runs through, outermost first:
    // "/x/a.zip", "/x/a.zip/in/b.zip".
    QStringList Chain;
    QString Outermost; // the real archive file the chain starts with
    QString Archive;   // the real file of the innermost archive: Outermost or its temporary copy
    QString Member;    // the path inside the innermost archive ("" = its root)
    bool IsPlain() const { return Chain.isEmpty(); }
};

// For a move out of archives: what may be deleted because it arrived whole, and what stays.
struct MoveOutOutcome {
    QStringList Arrived; // virtual paths of members (files, folders) to delete from their archives
    QStringList Stayed;  // virtual paths of members left out (links, special files, failures)
};

class ArchiveService {
public:
    explicit ArchiveService(ArchiveServiceSettings settings);
    ArchiveService(const ArchiveService&) = delete;
    ArchiveService& operator=(const ArchiveService&) = delete;

    // The settings changed (Apply): later work uses the new ones; the copies stay.
    void Configure(ArchiveServiceSettings settings);
    // The environment of one piece of work, with the user's Cancel and (optionally) the
    // overwrite question of unpacking.
    ArchiveEnvironment Environment(const std::atomic<bool>* cancel = nullptr) const;
    TempCopies& Copies() { return m_copies; }
    QString TempFolder() const;

    // Remote folders (sftp://...) are reached through the service like archives: a remote path's
    // chain is its "sftp://user@host:port" root, and the commands below copy, change and open
    // remote files as they do members. The pool of connections, for listings:
    remote::RemoteFiles& Remote() { return *m_remote; }
    static bool IsRemote(const QString& path);
    // Makes the folder name in folder (a remote folder or a plain one).
    ArchiveResult MakeFolder(const ArchiveEnvironment& env, const QString& folder, const QString& name);

    // The archives a path runs through, by the names alone (nothing is unpacked): virtual
    // paths, outermost first.
    static QStringList ChainOf(const QString& path);
    // Whether every archive of the chain of path can be changed: ZIP yes, RAR when the packer
    // is set up, the read-only formats never. False with the reason in *why.
    bool CanChange(const QString& path, QString* why = nullptr) const;
    // Resolves path at any depth (inner archives are unpacked once into the temporary folder).
    // False with *error set when an inner archive cannot be reached.
    bool Locate(const ArchiveEnvironment& env, const QString& path, ArchiveLocation& location,
                QString* error) const;

    // Holds the writer lock of the outermost archive of path (links resolved) while alive.
    // Locks nest on one thread, so a change made inside a write-back run does not wait for itself.
    class WriterLock {
    public:
        WriterLock() = default;
        explicit WriterLock(std::shared_ptr<QRecursiveMutex> m) : m_mutex(std::move(m)) {
            if (m_mutex)
                m_mutex->lock();
        }
        ~WriterLock() {
            if (m_mutex)
                m_mutex->unlock();
        }
        WriterLock(WriterLock&& o) noexcept : m_mutex(std::move(o.m_mutex)) {}
        WriterLock(const WriterLock&) = delete;
        WriterLock& operator=(const WriterLock&) = delete;

    private:
        std::shared_ptr<QRecursiveMutex> m_mutex;
    };
    WriterLock LockWriter(const QString& path);

    // --- Changes (each under the writer lock; an inner archive is changed, then written into
    // its parent, innermost first, each step an atomic commit) ---

    // Adds files (real paths) into folder (a folder at any depth inside an archive).
    ArchiveResult Add(const ArchiveEnvironment& env, const QString& folder, const QStringList& files);
    // Deletes members (virtual paths, files or folders with everything below). deleted gets the
    // paths that are gone.
    ArchiveResult Delete(const ArchiveEnvironment& env, const QStringList& members, QStringList* deleted = nullptr);
    // Replaces the member memberPath (virtual, at any depth) by file.
    ArchiveResult Update(const ArchiveEnvironment& env, const QString& memberPath, const QString& file);
    // Compression: packs sources (real paths) into archive (a plain file, made when missing).
    // Sources inside archives are left out with a message.
    ArchiveResult Pack(const ArchiveEnvironment& env, const QString& archive, const QStringList& sources);

    // --- Reading ---

    // Unpacks the members among sources into target and returns the other sources in plain;
    // when target is the temporary folder's "ex/" the copies are listed in extracted (and in
    // plain). With move, what arrived whole and what stayed are reported.
    ArchiveResult ExtractForCopy(const ArchiveEnvironment& env, const QStringList& sources, const QString& target,
                                 QStringList& extracted, QStringList& plain, MoveOutOutcome* move = nullptr);
    // Decompression: members and whole archives.
    ArchiveResult ExtractSelection(const ArchiveEnvironment& env, const QStringList& paths, const QString& target,
                                   bool ownFolders);
    // Reads the members of archive (a file, or an archive at any depth inside others) one after
    // the other without unpacking them anywhere: visit gets each member's header and may set
    // sink to have that member's data streamed to it (until sink returns false); visit returns
    // false to end the walk. A member whose data cannot be read is passed over; only an
    // archive that cannot be opened fails.
    using MemberVisit = std::function<bool(const MemberHeader& header, MemberSource::DataSink& sink)>;
    ArchiveResult ReadMembers(const ArchiveEnvironment& env, const QString& archive,
                              const MemberVisit& visit) const;
    // A copy of the member folder + name for opening (see ExtractForOpen in temp_copies.h;
    // with previewBytes, a larger member is unpacked only that far and *fullSize gets its size).
    ArchiveResult ExtractForOpen(const ArchiveEnvironment& env, const QString& folder, const QString& name,
                                 QString& tempName, qint64 previewBytes = -1, qint64* fullSize = nullptr);

private:
    // Writes each changed copy of location's chain into its parent, innermost first.
    ArchiveResult WriteOutward(const ArchiveEnvironment& env, const ArchiveLocation& location);
    // Replaces member of the real archive file archive by file (any format that can change).
    ArchiveResult ReplaceMember(const ArchiveEnvironment& env, const QString& archive, const QString& member,
                                const QString& file);

    // The remote halves of the commands (remote_transfer.cpp).
    ArchiveResult RemoteAdd(const ArchiveEnvironment& env, const QString& folder, const QStringList& files);
    ArchiveResult RemoteDownload(const ArchiveEnvironment& env, const QString& source, const QString& target,
                                 bool* whole);
    ArchiveResult RemoteExtractForOpen(const ArchiveEnvironment& env, const QString& folder,
                                       const QString& name, QString& tempName, qint64 previewBytes,
                                       qint64* fullSize);

    std::unique_ptr<remote::RemoteFiles> m_remote;
    mutable QMutex m_settingsLock;
    ArchiveServiceSettings m_settings;
    mutable TempCopies m_copies; // shared by readers and writers; locked inside
    QMutex m_locksLock;
    QHash<QString, std::shared_ptr<QRecursiveMutex>> m_writerLocks;
};

} // namespace zev
