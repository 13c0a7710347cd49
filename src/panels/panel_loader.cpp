#include "panels/panel_loader.h"

#include "archives/archive_path.h"
#include "panels/entry_collector.h"
#include "platform/mime_types.h"
#include "platform/native_path.h"
#include "platform/volumes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Bounds of the content check of files without extension, per load.
constexpr int kMaxSniffedFiles = 2000;
constexpr qint64 kSniffBudgetMs = 250;
// From this many rows on, MakeRows works on two threads.
constexpr int kParallelRows = 20000;

QString SystemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString NormalisedDirectory(QString location) {
    if (location.endsWith(kAllFilesMask))
        location.chop(kAllFilesMask.size());
    if (!location.endsWith(QLatin1Char('/')))
        location += QLatin1Char('/');
    return location;
}

void OpenWatch(LoadedPanel& loaded, const QByteArray& native) {
    auto watch = std::make_shared<DirWatch>();
    if (watch->Open(loaded.WatchDirectory, native))
        loaded.Watch = std::move(watch);
}

// A watch on the folder about to be read, of its list of entries at once; the changes of the
// entries themselves are added by the returned function, which the scan runs beside the reading
// of the names, before it looks the first entry up.
std::function<void()> OpenWatchInTwoSteps(LoadedPanel& loaded, const QByteArray& native) {
    auto watch = std::make_shared<DirWatch>();
    if (!watch->OpenEntries(loaded.WatchDirectory, native))
        return nullptr;
    loaded.Watch = watch;
    return [watch] { watch->Widen(); };
}

} // namespace

ScanResult ScanDirectory(const QByteArray& nativePath, NameList& names,
                         const std::function<bool()>& cancelled, std::vector<Finfo>* blankRows,
                         std::function<void()> beforeLookups) {
    ScanResult result;
    names.Clear();
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        result.Ok = false;
        result.Errno = errno;
        result.Message = SystemError(result.Errno);
        return result;
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        result.Ok = false;
        result.Errno = errno;
        result.Message = SystemError(result.Errno);
        ::close(fd);
        return result;
    }
    // The entries are looked up and their keys made on two threads, from the names gathered here.
    EntryCollector collector(fd);
    collector.SetBeforeLookups(std::move(beforeLookups));
    // Room for the expected number of entries, judged from the directory's own size (about
    // 24 bytes per entry on ext4).
    struct stat self;
    if (::fstat(fd, &self) == 0 && self.st_size > 0)
        collector.Reserve(size_t(std::min<qint64>(self.st_size / 24, 1 << 21)));
    int count = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) {
                result.Ok = false;
                result.Errno = errno;
                result.Message = SystemError(result.Errno);
                return result;
            }
            break;
        }
        const char* raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        collector.Add(raw, std::strlen(raw), e->d_type);
        if ((++count & 1023) == 0 && cancelled && cancelled()) {
            result.Cancelled = true;
            return result;
        }
    }
    const auto makeBlankRows = [blankRows](size_t n) {
        if (blankRows)
            blankRows->assign(n, Finfo());
    };
    if (!collector.Finish(names, cancelled, makeBlankRows)) {
        names.Clear();
        result.Cancelled = true;
    }
    return result;
}

void CollectArchiveFolder(const ArchiveListing& listing, const QString& inner, NameList& names) {
    names.Clear();
    const std::vector<ArchiveDirectoryEntry> items = ArchiveDirectoryEntries(listing, inner);
    names.Reserve(int(items.size()));
    for (const ArchiveDirectoryEntry& entry : items) {
        Myf item;
        item.Name = entry.Name;
        item.Size = entry.Size;
        item.Attr = entry.IsDirectory ? kAttrDirectory : 0;
        NameKey key = NameKey::Deferred(MakeNameKey(item.Name, entry.IsDirectory));
        names.AppendUnsorted(std::move(key), std::move(item));
    }
    names.SortAndDeduplicate();
}

static QByteArray ReadHead(const QByteArray& path) {
    // Non-blocking and checked after opening: the entry may have become a FIFO or a device
    // since it was listed, and reading one of those could wait for ever.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return QByteArray();
    QByteArray head;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(MimeTypes::kSniffBytes);
        const ssize_t n = ::read(fd, head.data(), size_t(head.size()));
        head.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd);
    return head;
}

void MakeRows(const NameList& names, std::vector<Finfo>& rows, const QString& folderTypeName,
              const QByteArray& nativeDirectory, bool rowsBlank) {
    MimeInfo folder = MimeTypes::ForFolder();
    if (!folderTypeName.isEmpty())
        folder.TypeName = folderTypeName;
    if (rowsBlank && rows.size() >= size_t(names.size()))
        rows.resize(size_t(names.size()));
    else
        rows.assign(size_t(names.size()), Finfo());
    QByteArray directory = nativeDirectory;
    if (!directory.isEmpty() && !directory.endsWith('/'))
        directory += '/';
    QElapsedTimer sniffClock;
    sniffClock.start();
    // Files without extension are judged by name and content, which reads each of them: a
    // folder of thousands of such files (a mail spool, an object store) must not hold the
    // load up, so the reading stops after a bounded count and time; the rest stay "unknown".
    // The rows of one type share its strings. Each thread takes its own copies of them, so
    // that the two threads do not count references on the same strings (every count would
    // pull the string's header from the other core).
    const auto ownCopy = [](MimeInfo info) {
        for (QString* text : {&info.TypeName, &info.IconName, &info.GenericIconName})
            *text = QString(text->constData(), text->size());
        return info;
    };
    const auto makeRange = [&](int begin, int end, int sniffsLeft) {
        const MimeInfo ownFolder = ownCopy(folder);
        // The sort puts files of one extension next to each other: one lookup per run.
        QStringView lastExtension;
        MimeInfo last;
        bool haveLast = false;
        for (int i = begin; i < end; ++i) {
            const Myf& item = names.Item(i);
            Finfo& row = rows[size_t(i)];
            row.Name = item.Name;
            row.IsDirectory = item.IsDirectory() ? 1 : 0;
            const MimeInfo* info = &ownFolder;
            MimeInfo executable;
            if (!row.IsDirectory) {
                const QStringView extension = MimeTypes::ExtensionOf(item.Name);
                if (extension.isEmpty() && S_ISREG(item.Mode) && (item.Mode & 0111)) {
                    executable = MimeTypes::ForExecutable();
                    info = &executable;
                } else if (extension.isEmpty() && S_ISREG(item.Mode) && sniffsLeft > 0 &&
                           sniffClock.elapsed() < kSniffBudgetMs) {
                    --sniffsLeft;
                    executable = MimeTypes::ForNameAndContent(item.Name, ReadHead(directory + item.NativeName()));
                    info = &executable;
                } else {
                    if (!haveLast || (extension != lastExtension &&
                                      extension.compare(lastExtension, Qt::CaseInsensitive) != 0)) {
                        last = ownCopy(MimeTypes::ForExtension(extension.toString().toLower()));
                        lastExtension = extension; // a view into the Names entry, which outlives the loop
                        haveLast = true;
                    }
                    info = &last;
                }
            }
            row.TypeName = info->TypeName;
            row.IconName = info->IconName;
            row.GenericIconName = info->GenericIconName;
        }
    };
    const int sniffs = nativeDirectory.isEmpty() ? 0 : kMaxSniffedFiles;
    const int n = names.size();
    // A large folder's rows are made in two halves at once (the type lookups are shared under
    // a lock, and there is one per run of an extension); each half reads at most half of the
    // files without extension, in the same time.
    if (n >= kParallelRows && std::thread::hardware_concurrency() > 1) {
        std::jthread second(makeRange, n / 2, n, sniffs / 2);
        makeRange(0, n / 2, sniffs - sniffs / 2);
    } else {
        makeRange(0, n, sniffs);
    }
}

int CursorForName(const NameList& names, const QString& selectName) {
    if (selectName.isEmpty() || names.isEmpty())
        return 1;
    // A name cut from a path may carry escaped bytes: it then names the entry with those
    // on-disk bytes, whose key text shows them as U+FFFD.
    QString text = selectName;
    QByteArray raw;
    if (HasNativeEscapes(selectName)) {
        raw = NativePath(selectName);
        text = QString::fromUtf8(raw);
    }
    bool found = false;
    const int asDirectory = names.Find(NameKey(MakeNameKey(text, true), raw), &found);
    if (found)
        return asDirectory + 1;
    const int asFile = names.Find(NameKey(MakeNameKey(text, false), raw), &found);
    if (found)
        return asFile + 1;
    // In another order than the key order there is no "place where it would be".
    return names.IsKeyOrdered() ? std::min(asDirectory + 1, names.size()) : 1;
}

void CollectRemoteFolder(const std::vector<remote::RemoteEntry>& entries, NameList& names) {
    names.Clear();
    names.Reserve(int(entries.size()));
    for (const remote::RemoteEntry& e : entries) {
        Myf item;
        item.Name = e.Name;
        item.Size = e.Size;
        item.Attr = (e.IsDirectory ? kAttrDirectory : 0) | (e.IsLink ? kAttrSymlink : 0) |
                    (e.Name.startsWith(QLatin1Char('.')) ? kAttrHidden : 0);
        item.Mode = e.Permissions;
        item.ModifiedNs = e.MTime * 1000000000LL;
        NameKey key = NameKey::Deferred(MakeNameKey(item.Name, e.IsDirectory));
        names.AppendUnsorted(std::move(key), std::move(item));
    }
    names.SortAndDeduplicate();
}

// A folder on a server, listed on this worker through the pool of connections; no watch (the
// side is refreshed by hand), no volume.
template <typename Cancelled, typename Fail>
static LoadedPanel LoadRemoteFolder(const LoadRequest& request, LoadedPanel loaded,
                                    const Cancelled& cancelled, const Fail& fail) {
    const std::optional<remote::RemoteUrl> url = remote::ParseRemoteUrl(request.Location);
    if (!url)
        return fail(LoadStatus::FolderUnreadable,
                    request.Location + QStringLiteral(": not an sftp:// address"));
    if (!request.Remote)
        return fail(LoadStatus::FolderUnreadable,
                    request.Location + QStringLiteral(": no connection to servers"));
    loaded.Path = NormalisedDirectory(url->ToString());
    loaded.ArchiveMode = ArchiveModeRemote;
    std::vector<remote::RemoteEntry> entries;
    const remote::RemoteResult r = request.Remote->List(url->ToString(), entries, nullptr);
    if (!r.Ok()) {
        // The server could not be reached (its reasons are shown in a box); a folder it refuses
        // or a question the user cancelled only goes to the status bar.
        const bool unreachable =
            r.Kind != remote::ErrorKind::Remote && r.Kind != remote::ErrorKind::Cancelled;
        return fail(unreachable ? LoadStatus::DriveNotReady : LoadStatus::FolderUnreadable, r.Error);
    }
    if (cancelled())
        return fail(LoadStatus::Cancelled, QString());
    NameList& names = loaded.Content.Names;
    CollectRemoteFolder(entries, names);
    MakeRows(names, loaded.Content.Rows);
    SortNames(names, &loaded.Content.Rows, request.Order);
    loaded.Order = request.Order;
    loaded.Cursor = CursorForName(names, request.SelectName);
    return loaded;
}

LoadedPanel LoadPanelContent(const LoadRequest& request) {
    if (request.Location == kDrivePath)
        return LoadDrivesContent();
    LoadedPanel loaded;
    const auto cancelled = [&request] {
        return request.Generation && !request.Generation->IsCurrent(request.Ticket);
    };
    const auto fail = [&loaded](LoadStatus status, const QString& message) {
        loaded.Status = status;
        loaded.Message = message;
        loaded.Content = PanelContent();
        loaded.Watch.reset();
        return std::move(loaded);
    };
    if (remote::IsRemotePath(request.Location))
        return LoadRemoteFolder(request, std::move(loaded), cancelled, fail);
    loaded.Path = NormalisedDirectory(request.Location);
    loaded.Root = VolumeRootOf(loaded.Path);
    if (!DriveReady(loaded.Root))
        return fail(LoadStatus::DriveNotReady, loaded.Root);
    if (cancelled())
        return fail(LoadStatus::Cancelled, QString());

    // An archive inside an archive is read from its temporary copy; the side's Path stays the
    // path through the outer archive.
    QString listedPath = loaded.Path;
    if (request.ResolveNested) {
        int consumed = 0;
        QString copy;
        if (request.ResolveNested(loaded.Path, consumed, copy))
            listedPath = copy + loaded.Path.mid(consumed);
    }
    const ArchivePath archive = SplitArchivePath(listedPath);
    if (archive.Mode != ArchiveModeNone) {
        ListResult failure;
        loaded.Archive = ArchiveListingCache::Instance().Get(archive.ArchiveFile, archive.Mode, &failure);
        if (!loaded.Archive)
            return fail(LoadStatus::ArchiveUnreadable, failure.Message);
        if (cancelled())
            return fail(LoadStatus::Cancelled, QString());
        loaded.ArchiveMode = archive.Mode;
        loaded.ArchiveTime = loaded.Archive->ModifiedNs;
        loaded.WatchDirectory =
            archive.ArchiveFile.left(archive.ArchiveFile.lastIndexOf(QLatin1Char('/')) + 1);
        OpenWatch(loaded, QByteArray());
        CollectArchiveFolder(loaded.Archive->Listing, archive.Inner, loaded.Content.Names);
        MakeRows(loaded.Content.Names, loaded.Content.Rows, request.ArchiveFolderTypeName);
    } else {
        const QByteArray native =
            request.NativeLocation.isEmpty() ? NativePath(loaded.Path) : request.NativeLocation;
        // Watch first, then read: the list of entries is watched before the names are read,
        // and the entries' contents before the first of them is looked up; whatever changes
        // from here on is either in the listing or in the watch, and the side refreshes as
        // soon as it is shown.
        loaded.WatchDirectory = loaded.Path;
        const ScanResult scan = ScanDirectory(native, loaded.Content.Names, cancelled, &loaded.Content.Rows,
                                              OpenWatchInTwoSteps(loaded, native));
        if (scan.Cancelled)
            return fail(LoadStatus::Cancelled, QString());
        if (!scan.Ok)
            return fail(LoadStatus::FolderUnreadable, scan.Message);
        MakeRows(loaded.Content.Names, loaded.Content.Rows, QString(), native, /*rowsBlank*/ true);
    }
    if (cancelled())
        return fail(LoadStatus::Cancelled, QString());
    SortNames(loaded.Content.Names, &loaded.Content.Rows, request.Order);
    loaded.Order = request.Order;
    loaded.Cursor = CursorForName(loaded.Content.Names, request.SelectName);
    return loaded;
}

LoadedPanel LoadDrivesContent(const QStringList& hosts) {
    LoadedPanel loaded;
    loaded.Path = kDrivePath;
    const QList<Volume> volumes = ListVolumes();
    NameList& names = loaded.Content.Names;
    for (const Volume& volume : volumes) {
        Myf item;
        item.Name = volume.MountPath;
        names.AppendUnsorted(NameKey(volume.MountPath), std::move(item));
    }
    for (const QString& host : hosts) {
        Myf item;
        item.Name = host;
        names.AppendUnsorted(NameKey(host), std::move(item));
    }
    names.SortAndDeduplicate();
    loaded.Content.Rows.assign(size_t(names.size()), Finfo());
    for (int i = 0; i < names.size(); ++i) {
        Finfo& row = loaded.Content.Rows[size_t(i)];
        row.Name = names.Item(i).Name;
        for (const Volume& volume : volumes) {
            if (volume.MountPath == row.Name) {
                row.TypeName = volume.TypeName;
                row.IconName = volume.IconName;
                row.GenericIconName = QStringLiteral("drive-harddisk");
                break;
            }
        }
        if (remote::IsRemotePath(row.Name)) {
            row.TypeName = QStringLiteral("SFTP");
            row.IconName = QStringLiteral("network-server");
            row.GenericIconName = QStringLiteral("folder-remote");
        }
    }
    return loaded;
}

QFuture<LoadedPanel> StartLoadPanel(LoadRequest request) {
    return QtConcurrent::run([request = std::move(request)] { return LoadPanelContent(request); });
}

QFuture<LoadedPanel> StartLoadDrives(const QStringList& hosts) {
    return QtConcurrent::run([hosts] { return LoadDrivesContent(hosts); });
}

void ExchangeContent(FilePanel& side, LoadedPanel& loaded, int lines, int lineWidth, bool selectionNotEmpty) {
    std::swap(side.Names, loaded.Content.Names);
    std::swap(side.Rows, loaded.Content.Rows);
    std::swap(side.TypeTextures, loaded.Content.TypeTextures);
    side.Path = loaded.Path;
    side.SearchResults = loaded.SearchResults;
    side.ResultsCaption = loaded.SearchResults ? loaded.ResultsCaption : QString();
    const bool drives = loaded.Path == kDrivePath;
    if (!drives) {
        side.ArchiveMode = loaded.ArchiveMode;
        side.Archive = loaded.Archive;
        side.ArchiveTime = loaded.ArchiveTime;
    }
    side.Cursor = drives ? 1 : loaded.Cursor;
    side.First = side.End = 0;
    const int position = drives ? 1 : std::max(1, side.Cursor - lineWidth + 1);
    FitWindow(int(side.Rows.size()), lines, side.End, side.First, position, lineWidth, selectionNotEmpty);
    side.TurnAngle = -90;
}

} // namespace zev
