/*
 * Walks a folder tree for FindFiles and turns the hits into the content of a results panel. Search
 * compiles the masks and the text once in Prepare; then Run keeps a stack of folders to read.
 * ReadFolder lists each folder and tests every entry's name, and its bytes through FileContains
 * when a text is given. It hands archive files to SearchArchive, which matches member names from a
 * listing or streams members through StreamMatch. Hits and the folder count go straight into the
 * SearchResult the Search was built on, which must outlive it; the remaining functions make row
 * names, the cursor row and the loaded panel from those hits.
 */
#include "panels/file_search.h"

#include "archives/archive_listing.h"
#include "archives/archive_path.h"
#include "archives/archive_service.h"
#include "panels/file_mask.h"
#include "platform/native_path.h"

#include <QByteArrayMatcher>
#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace zev {

namespace {

// How much of a file is read per step while looking for the text; the overlap carries a match
// that straddles two steps.
constexpr qsizetype kChunk = 256 * 1024;

// Nanoseconds since the epoch in 64 bits: tv_sec 1 and tv_nsec 500000250 give 1500000250.
qint64 Ns(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Directories get size 0 whatever st_size says. The directory bit is only added, never cleared, so
// attribute bits set earlier stay.
void FillItem(Myf& item, const struct stat& st) {
    item.Size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    item.Mode = st.st_mode;
    item.ModifiedNs = Ns(st.st_mtim);
    item.AccessedNs = Ns(st.st_atim);
    item.ChangedNs = Ns(st.st_ctim);
    item.Uid = st.st_uid;
    item.Gid = st.st_gid;
    if (S_ISDIR(st.st_mode))
        item.Attr |= kAttrDirectory;
}

// Whether the regular file at fd/name holds needle. Opened without blocking and checked to be
// a regular file after opening: a name may have become a FIFO since it was listed.
bool FileContains(int dirFd, const char* name, const QByteArrayMatcher& needle, qsizetype needleSize,
                  const std::function<bool()>& cancelled) {
    // O_NOFOLLOW makes the open fail on a symbolic link, so a link is never read for the text.
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool found = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray buffer;
        // Room for one chunk after up to needleSize - 1 carried bytes, so a read never runs past
        // the buffer's end.
        buffer.resize(kChunk + needleSize);
        qsizetype carried = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data() + carried, size_t(kChunk));
            // A read error ends the loop just as end of file does, and the file then counts as not
            // holding the text.
            if (n <= 0)
                break;
            const qsizetype have = carried + qsizetype(n);
            // The search covers the carried bytes too, so a match that began in the previous step
            // is found here.
            if (needle.indexIn(buffer.constData(), have) >= 0) {
                found = true;
                break;
            }
            // Keeps the last needleSize - 1 bytes, which are too few to hold a whole match. For a
            // 4-byte needle that is 3 bytes, enough for any match that crosses into the next step.
            carried = std::min(needleSize - 1, have);
            std::memmove(buffer.data(), buffer.constData() + have - carried, size_t(carried));
            // Checked after each chunk, so a huge file stops early; the answer is then false.
            if (cancelled && cancelled())
                break;
        }
    }
    ::close(fd);
    return found;
}

// Finds a text in data that comes in blocks (a member of an archive as it is unpacked): the
// last bytes of one block are kept, so that a text across two blocks is found too.
class StreamMatch {
public:
    StreamMatch(const QByteArrayMatcher& matcher, qsizetype size) : matcher_(matcher), size_(size) {}

    // Returns true from the first block that completes a match on, and stays true for every later
    // block.
    bool Feed(const char* data, qsizetype n) {
        if (found_)
            return true;
        if (!tail_.isEmpty()) {
            // Only a match that starts in the tail is new here: the block's own come below.
            QByteArray joint = tail_;
            // Example: size_ 4, tail "xab", block "cdef": joint is "xabcde", so a needle "abcd"
            // across the boundary is found.
            joint.append(data, std::min(n, size_ - 1));
            found_ = matcher_.indexIn(joint) >= 0;
        }
        found_ = found_ || matcher_.indexIn(data, n) >= 0;
        // The tail always ends up as the last size_ - 1 bytes seen. A long block gives them
        // directly; a short one is appended and trimmed, so size_ 5, tail "abcd" and block "ef"
        // give "cdef".
        if (n >= size_ - 1) {
            tail_ = QByteArray(data + n - (size_ - 1), size_ - 1);
        } else {
            tail_.append(data, n);
            tail_ = tail_.right(size_ - 1);
        }
        return found_;
    }
    bool Found() const { return found_; }

private:
    // Held by reference, so the matcher must outlive this object; in Search it is the matcher_
    // member.
    const QByteArrayMatcher& matcher_;
    qsizetype size_;
    QByteArray tail_;
    bool found_ = false;
};

class Search {
public:
    Search(const SearchRequest& request, SearchResult& result) : request_(request), result_(result) {}

    // Must run before Run and NameMatches, since it fills masks_ and the matcher. The first mask
    // that fails stops it with the compile message in result_.Error, and later masks are not read.
    bool Prepare() {
        for (const QString& text : request_.Masks) {
            QString error;
            std::optional<FileMask> mask = FileMask::Compile(text, &error);
            if (!mask) {
                result_.Error = error;
                return false;
            }
            masks_.push_back(std::move(*mask));
        }
        // An empty Text gives an empty needle_, which everywhere else means no content test.
        needle_ = request_.Text.toUtf8();
        matcher_.setPattern(needle_);
        return true;
    }

    bool NameMatches(const QString& name) const {
        if (masks_.empty())
            return true;
        for (const FileMask& m : masks_)
            if (m.Matches(name))
                return true;
        return false;
    }

    // Depth first with an explicit stack, so a deep tree uses no call stack. Cancellation is asked
    // before each folder.
    void Run(const QByteArray& start) {
        std::vector<QByteArray> pending{start};
        while (!pending.empty()) {
            if (Cancelled())
                return;
            QByteArray folder = std::move(pending.back());
            pending.pop_back();
            ReadFolder(folder, pending);
        }
    }

private:
    bool Cancelled() {
        if (request_.Cancelled && request_.Cancelled()) {
            result_.Cancelled = true;
            return true;
        }
        return false;
    }

    void ReadFolder(const QByteArray& folder, std::vector<QByteArray>& pending) {
        // A folder that cannot be opened is passed over without an error and is not counted in
        // Folders.
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return;
        }
        ++result_.Folders;
        // Progress goes out for folders 1, 65, 129 and so on: every 64th folder, starting with the
        // first.
        if (request_.Progress && (result_.Folders & 63) == 1)
            request_.Progress(PathFromNative(folder), int(result_.Hits.size()));
        std::vector<QByteArray> below;
        while (dirent* e = ::readdir(dir)) {
            const char* raw = e->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            struct stat st {};
            bool statted = false;
            // Without d_type the entry is stat'ed without following links. A failed stat drops the
            // entry, and any kind other than folder, file or link becomes DT_FIFO, which is
            // neither entered nor read.
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                statted = true;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_FIFO;
            }
            const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
            const QString name = QString::fromUtf8(bytes);
            const QByteArray path = folder + bytes.toByteArray();
            // Only real folders are queued; a link to a folder has DT_LNK and is not entered. The
            // trailing slash lets children be joined by plain appending.
            if (type == DT_DIR)
                below.push_back(path + '/');
            const bool archive =
                request_.IntoArchives && type == DT_REG && ArchiveModeOfName(name) != ArchiveModeNone;
            // With a text only regular files can match, so folders and links are never hits then.
            // The content test runs last, after the cheaper name test.
            if (NameMatches(name) && (needle_.isEmpty() || type == DT_REG) &&
                (needle_.isEmpty() || FileContains(fd, raw, matcher_, needle_.size(), request_.Cancelled))) {
                SearchHit hit;
                hit.Native = path;
                hit.Path = PathFromNative(path);
                hit.Item.Name = name;
                // RawName is kept only for names that really had bad bytes, not for a valid name
                // that holds U+FFFD itself.
                if (name.contains(QChar::ReplacementCharacter) && !bytes.isValidUtf8())
                    hit.Item.RawName = bytes.toByteArray();
                // The stat is of the entry itself, not of a link's target. If it fails, the hit
                // stays with size and times zero.
                if (statted || ::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    FillItem(hit.Item, st);
                if (type == DT_LNK)
                    hit.Item.Attr |= kAttrSymlink;
                if (raw[0] == '.')
                    hit.Item.Attr |= kAttrHidden;
                result_.Hits.push_back(std::move(hit));
            }
            // An archive is looked into whether or not its own name matched. A text search inside
            // it needs the archive service; a name search does not.
            if (archive && (needle_.isEmpty() || request_.Archives != nullptr))
                SearchArchive(PathFromNative(path));
            // The check runs for each entry while the hit count is a multiple of 256, including 0,
            // so a folder with no hits yet checks every entry.
            if ((result_.Hits.size() & 255) == 0 && Cancelled())
                break;
        }
        ::closedir(dir);
        // Depth first in name order would need a sort; the stack order is enough: every folder
        // is read once.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            pending.push_back(std::move(*it));
    }

    // The files among the members of archiveFile whose names match and whose content holds the
    // text, read through the archive service: each member streams until the text is found or
    // it ends; a member larger than the limit is not read at all.
    void SearchArchiveText(const QString& archiveFile) {
        ArchiveService& service = *request_.Archives;
        SearchHit pending;
        std::optional<StreamMatch> match;
        // A member's hit is added only if its StreamMatch saw the text. A member dropped over the
        // limit has no match left and adds nothing.
        const auto flush = [&] {
            if (match && match->Found())
                result_.Hits.push_back(std::move(pending));
            match.reset();
        };
        service.ReadMembers(
            service.Environment(), archiveFile,
            [&](const MemberHeader& header, MemberSource::DataSink& sink) {
                // A new header means the previous member's data is complete, so its result is
                // settled first.
                flush();
                if (Cancelled())
                    return false;
                const QString name = header.Name.mid(header.Name.lastIndexOf(u'/') + 1);
                // Folders, links, special members and members declared larger than MemberLimit
                // count as not holding the text.
                if (header.IsDirectory || header.IsLink || header.IsSpecial || name.isEmpty() ||
                    !NameMatches(name) || header.Size > request_.MemberLimit)
                    return true;
                pending = SearchHit();
                pending.Path = archiveFile + u'/' + header.Name;
                pending.Item.Name = name;
                pending.Item.Size = header.Size;
                // MTime is taken as seconds and turned into nanoseconds, the unit of ModifiedNs on
                // disk.
                pending.Item.ModifiedNs = header.MTime * 1000000000;
                match.emplace(matcher_, needle_.size());
                // Shared, so that every copy of the sink adds to one count.
                auto read = std::make_shared<qint64>(0);
                // The declared size may lie: the data read is bounded by the limit as well.
                sink = [this, &match, read](const char* data, qint64 n) {
                    *read += n;
                    // Over the limit the match is dropped, so flush adds no hit for this member.
                    if (*read > request_.MemberLimit) {
                        match.reset();
                        return false;
                    }
                    // Returns false once the text is found or the search is cancelled, and true
                    // while more data is wanted.
                    return !match->Feed(data, n) && !(request_.Cancelled && request_.Cancelled());
                };
                return true;
            });
        // Settles the last member, which no following header did.
        flush();
    }

    void SearchArchive(const QString& archiveFile) {
        // A text search must read the members; a name search needs only the listing.
        if (!needle_.isEmpty()) {
            SearchArchiveText(archiveFile);
            return;
        }
        const int mode = ArchiveModeOfName(archiveFile);
        ArchiveListing listing;
        const ListResult r = mode == ArchiveModeReadOnly ? ListReadOnlyArchive(archiveFile, listing)
                                                         : ListArchiveFile(archiveFile, mode, listing);
        if (!r.Usable())
            return;
        for (qsizetype i = 1; i < listing.size(); ++i) {
            const Arhi_info& member = listing.at(i);
            const QString name = member.Name.mid(member.Name.lastIndexOf(u'/') + 1);
            if (name.isEmpty() || !NameMatches(name))
                continue;
            SearchHit hit;
            hit.Path = archiveFile + u'/' + member.Name;
            hit.Item.Name = name;
            // Folder members get size 0 and the directory bit, like folders on disk; their times
            // stay zero.
            hit.Item.Size = IsArchiveDirectory(member) ? 0 : member.Size;
            if (IsArchiveDirectory(member))
                hit.Item.Attr |= kAttrDirectory;
            result_.Hits.push_back(std::move(hit));
        }
    }

    const SearchRequest& request_;
    SearchResult& result_;
    std::vector<FileMask> masks_;
    QByteArray needle_;
    QByteArrayMatcher matcher_;
};

} // namespace

// Example: " *.txt ; ;*.doc" gives "*.txt" and "*.doc", since blank parts are dropped.
QStringList SplitSearchMasks(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

SearchResult FindFiles(const SearchRequest& request) {
    SearchResult result;
    Search search(request, result);
    if (!search.Prepare())
        return result;
    // The trailing slash makes every path below it simply folder + name.
    QByteArray start = NativePath(request.StartFolder);
    if (!start.endsWith('/'))
        start += '/';
    struct stat st {};
    // stat follows links, so a start folder that is a link to a folder is accepted. Anything else
    // ends the search with the error and no hits.
    if (::stat(start.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        result.Error = QStringLiteral("Cannot read %1").arg(request.StartFolder);
        return result;
    }
    search.Run(start);
    return result;
}

QString ResultRowName(const QString& fullPath) {
    QString name = fullPath;
    // Strips every leading slash: "//home/a" gives "home/a".
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

// True only when at least one side shows folder and every side showing it is a results side.
bool IsSearchResultsFolder(const PanelsState& panels, const QString& folder) {
    bool results = false;
    for (const FilePanel& side : panels.Sides) {
        if (side.Path != folder)
            continue;
        if (!side.SearchResults)
            return false;
        results = true;
    }
    return results;
}

int CursorAfterDrop(const std::vector<Finfo>& before, int cursor, const std::vector<Finfo>& after) {
    // The cursor is 1-based. A cursor outside 1..before.size(), or an empty after, gives row 1.
    if (after.empty() || cursor < 1 || cursor > int(before.size()))
        return 1;
    QHash<QString, int> rowOf; // the rows' names are their full paths: no two alike
    rowOf.reserve(qsizetype(after.size()));
    for (size_t i = 0; i < after.size(); ++i)
        rowOf.insert(after[i].Name, int(i) + 1);
    // Example: before A B C D, cursor 2 (on B), after A D. B and C are gone, D is found, so row 2.
    // With after holding A alone, the backward scan finds A, so row 1.
    for (int i = cursor - 1; i < int(before.size()); ++i)
        if (const auto it = rowOf.constFind(before[size_t(i)].Name); it != rowOf.cend())
            return *it;
    for (int i = cursor - 2; i >= 0; --i)
        if (const auto it = rowOf.constFind(before[size_t(i)].Name); it != rowOf.cend())
            return *it;
    return 1;
}

LoadedPanel MakeResultsContent(const SearchResult& result, SortOrder order,
                               const QString& archiveFolderTypeName) {
    LoadedPanel loaded;
    loaded.Path = QStringLiteral("/");
    loaded.Root = QStringLiteral("/");
    loaded.SearchResults = true;
    NameList& names = loaded.Content.Names;
    names.Reserve(int(result.Hits.size()));
    for (const SearchHit& hit : result.Hits) {
        Myf item = hit.Item;
        item.Name = ResultRowName(hit.Path);
        // A path with bytes that are not UTF-8 keeps them, below "/" as the name is.
        item.RawName = !hit.Native.isEmpty() && !hit.Native.isValidUtf8() ? hit.Native.mid(1) : QByteArray();
        // Deferred, so the collation keys are made together in SortAndDeduplicate, split over two
        // threads for large results.
        NameKey key = NameKey::Deferred(MakeNameKey(item.Name, item.IsDirectory()), item.RawName);
        names.AppendUnsorted(std::move(key), std::move(item));
    }
    // Hits with equal keys collapse into one row, keeping the first appended.
    names.SortAndDeduplicate();
    MakeRows(names, loaded.Content.Rows, archiveFolderTypeName, QByteArray("/"));
    SortNames(names, &loaded.Content.Rows, order);
    loaded.Order = order;
    return loaded;
}

} // namespace zev
