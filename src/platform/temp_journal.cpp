/*
 * Writes files atomically and keeps a per-process journal of the temporary files involved: a file
 * is written under a temporary name, synced, then renamed onto its final name. TempJournal's state
 * is one mutex-guarded singleton holding the journal descriptor, the journal's path and a count
 * per open path. Record and Clear do nothing until Start has opened the journal. JournaledTemp
 * records its path on construction and clears it once the file is renamed or removed. RenameBatch
 * holds many such renames back behind one sync, WriteWholeFile takes a single file through the
 * same steps, and Sweep replays journals of dead instances and removes what they still name.
 */
#include "platform/temp_journal.h"

#include "platform/fault_seam.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

// FaultAt reads this with relaxed order on every call; null means nothing is injected and FaultAt
// returns 0.
std::atomic<FaultHook> g_faultHook{nullptr};

constexpr char kTempPrefix[] = ".zev-tmp-";
constexpr char kJournalSuffix[] = ".journal";

// Shared by every thread, and lock guards all three fields. fd is -1 while no journal is open.
// open counts live records per path, so a path recorded twice needs two clears.
struct JournalState {
    QMutex lock;
    int fd = -1;
    QByteArray file;
    QHash<QByteArray, int> open; // paths recorded and not yet cleared
};

JournalState& State() {
    static JournalState state;
    return state;
}

// Loops because write may take fewer bytes than asked or be interrupted. EINTR retries; any other
// error returns false, possibly after part of the bytes went out.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// One line per record; the path is percent-encoded so that a name holding a line break
// cannot split or forge a record.
QByteArray RecordLine(char kind, const QByteArray& path) {
    // '/' is left unencoded, but '\n', '%' and spaces are encoded; e.g. kind '+' and path "/a b"
    // give "+/a%20b\n".
    return kind + path.toPercentEncoding("/") + '\n';
}

// Removes path when it is one of the program's temporary files (never a folder).
bool RemoveLeftover(const QByteArray& path) {
    // A path without a slash fails the startsWith('/') test anyway, so only absolute paths whose
    // last component is a temp name go on.
    const qsizetype slash = path.lastIndexOf('/');
    if (!path.startsWith('/') || !IsTempName(path.mid(slash + 1)))
        return false;
    struct stat st;
    // lstat, not stat: a symbolic link with a temp name is itself unlinked rather than followed,
    // and a directory is left alone.
    if (::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.constData()) == 0;
}

// Replays a journal: the paths recorded and not cleared.
QList<QByteArray> OpenRecords(int fd) {
    // Reads from offset 0 because the descriptor may sit at its end; the whole journal is held in
    // memory before parsing.
    QByteArray data;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        data.append(buf, n);
    QHash<QByteArray, int> count;
    QList<QByteArray> order;
    // Counts '+' up and '-' down per decoded path, skipping lines shorter than two bytes, lines of
    // another kind and any '-' without an open '+'. E.g. "+a", "+a", "-a" leave a count of 1, so a
    // is returned; order keeps each path's first '+'.
    for (const QByteArray& line : data.split('\n')) {
        if (line.size() < 2 || (line[0] != '+' && line[0] != '-'))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(1));
        int& c = count[path];
        if (line[0] == '+') {
            if (c == 0)
                order.append(path);
            ++c;
        } else if (c > 0) {
            --c;
        }
    }
    QList<QByteArray> result;
    for (const QByteArray& path : order)
        if (count.value(path) > 0)
            result.append(path);
    return result;
}

} // namespace

void SetFaultHook(FaultHook hook) {
    g_faultHook.store(hook);
}

int FaultAt(const char* point, const QByteArray& path) {
    const FaultHook hook = g_faultHook.load(std::memory_order_relaxed);
    return hook ? hook(point, path) : 0;
}

// If getcwd fails the path comes back unchanged, still relative. With working folder /home, "" and
// "." give "/home" and "x" gives "/home/x".
QByteArray AbsoluteNative(const QByteArray& path) {
    if (path.startsWith('/'))
        return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    QByteArray base(cwd);
    return path.isEmpty() || path == "." ? base : base + '/' + path;
}

QByteArray NewTempName() {
    // The token tells processes apart even when a process id comes back after a crash.
    static const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate(), 36);
    static std::atomic<unsigned> counter{0};
    return kTempPrefix + token + '-' + QByteArray::number(counter.fetch_add(1));
}

bool IsTempName(const QByteArray& name) {
    // sizeof counts the terminating null, so a name must be at least two characters longer than
    // the prefix.
    return name.startsWith(kTempPrefix) && name.size() > qsizetype(sizeof kTempPrefix);
}

bool TempJournal::Start(const QByteArray& folder, QString* error) {
    JournalState& s = State();
    QMutexLocker l(&s.lock);
    // A second Start while a journal is open succeeds without opening another.
    if (s.fd >= 0)
        return true;
    ::mkdir(folder.constData(), 0700);
    // O_EXCL refuses an existing file, and the exclusive flock is what Sweep tests to tell a live
    // instance from a gone one.
    const QByteArray file = folder + '/' + QByteArray::number(::getpid()) + '-' +
                            QByteArray::number(QRandomGenerator::system()->generate(), 36) + kJournalSuffix;
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(file) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(errno));
        // The failed attempt leaves no journal file behind.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(file.constData());
        }
        return false;
    }
    s.fd = fd;
    s.file = file;
    return true;
}

void TempJournal::Stop() {
    JournalState& s = State();
    QMutexLocker l(&s.lock);
    if (s.fd < 0)
        return;
    // Only records still open are removed, i.e. temporary files never renamed or discarded;
    // RemoveLeftover checks each name again.
    for (auto it = s.open.constBegin(); it != s.open.constEnd(); ++it)
        RemoveLeftover(it.key());
    // The journal is unlinked before its descriptor closes, so the lock is held until the file is
    // gone and no Sweep can replay it in between.
    s.open.clear();
    ::unlink(s.file.constData());
    ::close(s.fd);
    s.fd = -1;
    s.file.clear();
}

bool TempJournal::Active() {
    JournalState& s = State();
    QMutexLocker l(&s.lock);
    return s.fd >= 0;
}

QList<QByteArray> TempJournal::Sweep(const QByteArray& folder) {
    QList<QByteArray> removed;
    DIR* d = ::opendir(folder.constData());
    if (d == nullptr)
        return removed;
    std::vector<QByteArray> journals;
    while (dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name.endsWith(kJournalSuffix))
            journals.push_back(folder + '/' + name);
    }
    ::closedir(d);
    for (const QByteArray& journal : journals) {
        // O_NOFOLLOW makes a journal name that is a symbolic link fail to open, and it is skipped.
        const int fd = ::open(journal.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held by a running instance (this one included): its files are in use.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        struct stat st;
        // Only a regular file is replayed and unlinked. A listed path whose removal fails is left
        // out of the result, yet the journal still goes.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            for (const QByteArray& path : OpenRecords(fd))
                if (RemoveLeftover(path))
                    removed.append(path);
            ::unlink(journal.constData());
        }
        ::close(fd);
    }
    return removed;
}

void TempJournal::Record(const QByteArray& path) {
    JournalState& s = State();
    QMutexLocker l(&s.lock);
    if (s.fd < 0)
        return;
    // Counted and written before the caller creates the file, so a crash right after creation
    // still finds it named. A failed write is not reported.
    ++s.open[path];
    WriteAll(s.fd, RecordLine('+', path));
}

void TempJournal::Clear(const QByteArray& path) {
    FaultAt("journal.clear", path);
    JournalState& s = State();
    QMutexLocker l(&s.lock);
    if (s.fd < 0)
        return;
    const auto it = s.open.find(path);
    // Paths never recorded, or already fully cleared, are ignored, so no stray '-' line is
    // written.
    if (it == s.open.end())
        return;
    // When the last record closes, truncation takes the place of the '-' line, and O_APPEND makes
    // the next write start at the new end. If truncation fails, the '-' line is written as usual.
    if (--it.value() == 0)
        s.open.erase(it);
    // Nothing in flight: the journal starts over, so that it does not grow with the session.
    if (s.open.isEmpty() && ::ftruncate(s.fd, 0) == 0)
        return;
    WriteAll(s.fd, RecordLine('-', path));
}

// Records the absolute path at once, before any file exists under the name.
JournaledTemp::JournaledTemp(int dirFd, const QByteArray& folderPath) : dirFd_(dirFd), name_(NewTempName()) {
    const QByteArray folder = AbsoluteNative(folderPath);
    // A folder of "/" or one ending in a slash gets no second slash.
    path_ = folder.endsWith('/') ? folder + name_ : folder + '/' + name_;
    TempJournal::Record(path_);
}

JournaledTemp::~JournaledTemp() {
    Discard();
}

// The moved-from object keeps an empty path, so its destructor's Discard does nothing.
JournaledTemp::JournaledTemp(JournaledTemp&& other) noexcept
    : dirFd_(other.dirFd_), name_(std::move(other.name_)), path_(std::move(other.path_)) {
    other.dirFd_ = -1;
    other.name_.clear();
    other.path_.clear();
}

JournaledTemp& JournaledTemp::operator=(JournaledTemp&& other) noexcept {
    if (this != &other) {
        // Discard first removes the file this object held, so assigning over it does not leave a
        // recorded temporary behind.
        Discard();
        dirFd_ = other.dirFd_;
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        other.dirFd_ = -1;
        other.name_.clear();
        other.path_.clear();
    }
    return *this;
}

int JournaledTemp::RenameTo(const QByteArray& finalName) {
    // On failure neither Done nor the unlink runs: the file and its record stay, so the caller can
    // still Discard.
    if (::renameat(dirFd_, name_.constData(), dirFd_, finalName.constData()) != 0)
        return errno;
    Done();
    return 0;
}

void JournaledTemp::Rebind(int dirFd) {
    dirFd_ = dirFd;
}

// The unlink result is not checked, so a file that was never created or is already gone still ends
// its record.
void JournaledTemp::Discard() {
    if (path_.isEmpty())
        return;
    ::unlinkat(dirFd_, name_.constData(), 0);
    Done();
}

// An empty path marks an object that already finished or never recorded, so repeated Done or
// Discard calls do nothing.
void JournaledTemp::Done() {
    if (path_.isEmpty())
        return;
    TempJournal::Clear(path_);
    path_.clear();
    name_.clear();
    dirFd_ = -1;
}

RenameBatch::~RenameBatch() {
    Discard();
}

void RenameBatch::Add(JournaledTemp temp, int dirFd, const QByteArray& finalName, const QByteArray& finalPath,
                      qint64 bytes) {
    Item item;
    // The folder is reached through a duplicate, which outlives the caller's descriptor.
    item.DirFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    temp.Rebind(item.DirFd >= 0 ? item.DirFd : dirFd);
    item.Temp = std::move(temp);
    item.FinalName = finalName;
    item.FinalPath = finalPath;
    items_.push_back(std::move(item));
    bytes_ += bytes;
}

bool RenameBatch::Full() const {
    // Bounds what a crash can cost (work to redo) and the descriptors held.
    return items_.size() >= 512 || bytes_ >= (qint64(1) << 30);
}

std::vector<RenameBatch::Failure> RenameBatch::Flush() {
    std::vector<Failure> failures;
    if (items_.empty())
        return failures;
    // One sync for the whole batch: every file's data is on the disk before any takes its name.
    std::vector<int> errors(items_.size(), 0);
    // Injected sync faults are set first, so those files skip their sync.
    if (fault_)
        for (size_t i = 0; i < items_.size(); ++i)
            errors[i] = fault_(true, items_[i].FinalPath);
    // E.g. 3 files get 3 fsyncs, reopened by name; 9 files get one syncfs per distinct device.
    if (items_.size() <= kFsyncEachUpTo) {
        // A few files (above all one large one): each file's own sync. syncfs would also wait
        // for whatever else on the file system is dirty - another program's writes, the
        // previous copy's - which makes a large copy's time depend on the rest of the machine.
        for (size_t i = 0; i < items_.size(); ++i) {
            if (errors[i] != 0)
                continue;
            const int fd = ::openat(items_[i].DirFd, items_[i].Temp.Name().constData(),
                                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 || ::fsync(fd) != 0)
                errors[i] = errno;
            if (fd >= 0)
                ::close(fd);
        }
    } else {
        // Once per file system among the folders (a target tree may cross a mount point).
        std::vector<dev_t> synced;
        for (size_t i = 0; i < items_.size(); ++i) {
            struct stat st;
            if (::fstat(items_[i].DirFd, &st) != 0) {
                errors[i] = errno;
                continue;
            }
            if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end())
                continue;
            synced.push_back(st.st_dev);
            // A failing syncfs fails every item not already failed, on any device.
            if (::syncfs(items_[i].DirFd) != 0) {
                const int e = errno;
                for (size_t k = 0; k < items_.size(); ++k)
                    if (errors[k] == 0)
                        errors[k] = e;
            }
        }
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        // Each file is renamed only if its sync succeeded. Any failure discards the temporary file
        // and reports the final path with its errno, and the duplicate descriptor is closed either
        // way.
        int e = errors[i];
        if (e == 0 && fault_)
            e = fault_(false, item.FinalPath);
        if (e == 0)
            e = item.Temp.RenameTo(item.FinalName);
        if (e != 0) {
            item.Temp.Discard();
            failures.push_back({item.FinalPath, e});
        }
        if (item.DirFd >= 0)
            ::close(item.DirFd);
        item.DirFd = -1;
    }
    items_.clear();
    bytes_ = 0;
    return failures;
}

void RenameBatch::Discard() {
    for (Item& item : items_) {
        item.Temp.Discard();
        if (item.DirFd >= 0)
            ::close(item.DirFd);
    }
    items_.clear();
    bytes_ = 0;
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
    const auto why = [&](int e) { return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e)); };
    // realpath follows a link to the file it leads to; ENOENT means the target does not exist yet,
    // and the given path is used as it is.
    QByteArray target = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (::realpath(target.constData(), resolved) != nullptr)
        target = resolved;
    else if (errno != ENOENT)
        return why(errno);
    target = AbsoluteNative(target);
    const qsizetype slash = target.lastIndexOf('/');
    // A file directly under the root gives slash 0 and folder "/".
    const QByteArray folder = slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return why(errno);
    int e = 0;
    {
        JournaledTemp temp(dir, folder);
        const int fd = ::openat(dir, temp.Name().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            e = errno;
            // Done, not Discard: the create failed, so any file under that name is not ours to
            // unlink; only the record closes.
            temp.Done();
        } else {
            struct stat old;
            // Permissions come from an existing regular target before any data is written. A new
            // file keeps 0666 less the umask.
            if (::fstatat(dir, name.constData(), &old, 0) == 0 && S_ISREG(old.st_mode))
                ::fchmod(fd, old.st_mode & 07777);
            if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
                e = errno;
            if (::close(fd) != 0 && e == 0)
                e = errno;
            if (e == 0)
                e = temp.RenameTo(name);
            // Syncing the folder makes the rename itself durable; its result is not checked.
            if (e == 0)
                ::fsync(dir);
        }
    }
    ::close(dir);
    return e == 0 ? QString() : why(e);
}

} // namespace zev
