/*
 * Tests the thumbnail cache: how a file path becomes an escaped URI and a path under the cache
 * root, how that root follows XDG_CACHE_HOME, and how entries are written and later read back as
 * fresh only while the source file's modification time and size still match the text stored in the
 * PNG. The fixture creates files with exact whole-second times in a temporary folder. Crc32 and
 * Png build raw PNG bytes so ParseThumbnail can be fed malformed or mismatching input directly,
 * without a cache on disk. Writes are checked for private modes, atomic replacement and no
 * leftover temporary files; fail entries live in a per-program subfolder.
 */
#include "platform/thumbnail_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace zev;

namespace {

// Every test gets its own temporary folder; Path and Native give a name inside it, as a QString
// and as the byte form the POSIX calls and ThumbnailSourceOf take.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    // Removed with its contents when the test ends, so caches made under it do not outlive the
    // test.
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // QFile::encodeName turns the path into the file system's byte encoding, which is what
    // utimensat, stat and ThumbnailSourceOf expect.
    QByteArray Native(const QString& name) const { return QFile::encodeName(Path(name)); }

    // A file of the given bytes with the given modification time (whole seconds).
    void MakeFile(const QString& name, const QByteArray& bytes, qint64 mtime) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The time is set after closing, because writing the bytes would otherwise set the
        // modification time to now.
        SetTime(name, mtime);
    }
    void SetTime(const QString& name, qint64 mtime) {
        // Both access and modification times get the whole second with zero nanoseconds, so
        // ThumbnailSource::MTime compares exactly with the number the test passes in.
        const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Native(name).constData(), times, 0), 0);
    }
    static QImage Solid(int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    // Only the permission and special bits (07777) are kept, so a folder compares as 0700 rather
    // than with its S_IFDIR type bits; a path that cannot be read by stat gives 0, because st
    // starts zeroed.
    static mode_t ModeOf(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
};

// Bitwise CRC-32 over the given bytes, the checksum each PNG chunk ends with; the test needs it to
// rewrite the IHDR chunk and still have a valid file.
quint32 Crc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Encodes the image as PNG in memory with the given text chunks, which is where the Thumb::URI,
// Thumb::MTime and Thumb::Size keys are stored.
QByteArray Png(QImage image, const std::vector<std::pair<QString, QString>>& text) {
    for (const auto& [key, value] : text)
        image.setText(key, value);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

} // namespace

TEST(ThumbnailUri, EscapesLikeTheDesktopsOtherPrograms) {
    struct Case {
        QByteArray path;
        QByteArray uri;
    };
    const Case cases[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/tmp/a b.jpg", "file:///tmp/a%20b.jpg"},
        // Characters that mean something in a URI are escaped; the path's safe ones are not.
        {"/x/#%?;\"<>[]^`{|}\\", "file:///x/%23%25%3F%3B%22%3C%3E%5B%5D%5E%60%7B%7C%7D%5C"},
        {"/x/a&b=c@d:e+f,$!~*'()-_.", "file:///x/a&b=c@d:e+f,$!~*'()-_."},
        // UTF-8 names by their bytes; names that are not UTF-8 keep their own bytes.
        {"/x/\xC3\xBC.png", "file:///x/%C3%BC.png"},
        {"/x/caf\xE9.png", "file:///x/caf%E9.png"},
        {"/x/\t\x7F", "file:///x/%09%7F"},
    };
    // ThumbnailUri works on bytes, so the non-UTF-8 case is percent-escaped byte by byte rather
    // than rejected.
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailUri(c.path), c.uri) << c.path.constData();
    // The file name is the MD5 of the URI (the format's own example).
    const ThumbnailCache cache(QStringLiteral("/c/thumbnails"));
    EXPECT_EQ(cache.PathFor("file:///home/jens/photos/me.png", ThumbnailFlavor::Normal),
              QStringLiteral("/c/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    EXPECT_EQ(cache.PathFor("file:///home/jens/photos/me.png", ThumbnailFlavor::Large),
              QStringLiteral("/c/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    EXPECT_EQ(cache.FailPathFor("file:///home/jens/photos/me.png"),
              QStringLiteral("/c/thumbnails/fail/zev/c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

TEST(ThumbnailUri, RootFollowsXdgCacheHome) {
    // The variable's previous value and whether it was set at all are both saved: an empty value
    // and an unset variable are different, and only a variable that was set before is put back at
    // the end.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/var/tmp/c");
    EXPECT_EQ(DefaultThumbnailRoot(), QStringLiteral("/var/tmp/c/thumbnails"));
    qputenv("XDG_CACHE_HOME", "relative/c"); // not absolute: ignored, as the base directory rules say
    EXPECT_EQ(DefaultThumbnailRoot(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(DefaultThumbnailRoot(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
    if (had)
        qputenv("XDG_CACHE_HOME", saved);
}

TEST_F(ThumbnailCacheTest, EntryIsFreshOnlyWhileTheFileIsUnchanged) {
    MakeFile(QStringLiteral("p.jpg"), "0123456789", 1700000000);
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("link-dir"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("p.jpg")), Path(QStringLiteral("link-dir/l.jpg"))));
    const ThumbnailCache cache(Path(QStringLiteral("cache/thumbnails")));
    const std::optional<ThumbnailSource> source = ThumbnailSourceOf(Native(QStringLiteral("p.jpg")));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->MTime, 1700000000);
    EXPECT_EQ(source->Size, 10);
    EXPECT_FALSE(cache.ReadFresh(*source, ThumbnailFlavor::Normal));

    // The 400x300 picture is scaled to fit the Normal edge: 400 becomes 128, and 300 times 128/400
    // becomes 96, so the aspect ratio is kept; the original size passed here is stored separately
    // and returned unchanged.
    ASSERT_TRUE(cache.Write(*source, ThumbnailFlavor::Normal, Solid(400, 300, 0xFF336699), QSize(4000, 3000)));
    std::optional<Thumbnail> read = cache.ReadFresh(*source, ThumbnailFlavor::Normal);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Image.size(), QSize(128, 96)); // scaled to the flavor's edge
    // Pixel (64, 48) is the centre of the 128x96 thumbnail, away from any blending that scaling
    // could introduce at the edges.
    EXPECT_EQ(read->Image.pixel(64, 48), 0xFF336699u);
    EXPECT_EQ(read->OriginalSize, QSize(4000, 3000));
    // Flavors are stored separately, so writing Normal creates no Large entry.
    EXPECT_FALSE(cache.ReadFresh(*source, ThumbnailFlavor::Large));

    // A link names the same picture: its canonical URI finds the same entry.
    const std::optional<ThumbnailSource> viaLink = ThumbnailSourceOf(Native(QStringLiteral("link-dir/l.jpg")));
    ASSERT_TRUE(viaLink);
    // ThumbnailSourceOf resolves the link before building the URI, so both names hash to the same
    // cache file.
    EXPECT_EQ(viaLink->Uri, source->Uri);

    // The file changes: a new time, or the same time and another size, makes the entry stale.
    SetTime(QStringLiteral("p.jpg"), 1700000001);
    EXPECT_FALSE(cache.ReadFresh(*ThumbnailSourceOf(Native(QStringLiteral("p.jpg"))), ThumbnailFlavor::Normal));
    // The same time with 12 bytes instead of 10 still makes the entry stale, which shows that Size
    // is compared as well as MTime.
    MakeFile(QStringLiteral("p.jpg"), "012345678901", 1700000000);
    EXPECT_FALSE(cache.ReadFresh(*ThumbnailSourceOf(Native(QStringLiteral("p.jpg"))), ThumbnailFlavor::Normal));
    // Another file's entry renamed into this one's place is not taken for it.
    MakeFile(QStringLiteral("q.jpg"), "0123456789", 1700000000);
    const std::optional<ThumbnailSource> other = ThumbnailSourceOf(Native(QStringLiteral("q.jpg")));
    // The copied entry's file name now matches q.jpg's hash, but its stored Thumb::URI still names
    // p.jpg; ReadFresh compares the URI inside the PNG and rejects it.
    ASSERT_TRUE(QFile::copy(cache.PathFor(source->Uri, ThumbnailFlavor::Normal),
                            cache.PathFor(other->Uri, ThumbnailFlavor::Normal)));
    EXPECT_FALSE(cache.ReadFresh(*other, ThumbnailFlavor::Normal));
    // Only regular files have thumbnails.
    EXPECT_FALSE(ThumbnailSourceOf(Native(QStringLiteral("link-dir"))));
    EXPECT_FALSE(ThumbnailSourceOf(Native(QStringLiteral("missing.jpg"))));
}

TEST_F(ThumbnailCacheTest, WritesArePrivateAtomicAndLeaveNoTemporaryFile) {
    MakeFile(QStringLiteral("p.png"), "x", 1600000000);
    const QString root = Path(QStringLiteral("home/.cache/thumbnails"));
    const ThumbnailCache cache(root);
    const ThumbnailSource source = *ThumbnailSourceOf(Native(QStringLiteral("p.png")));
    ASSERT_TRUE(cache.Write(source, ThumbnailFlavor::Normal, Solid(128, 128, 0xFF00FF00)));
    // Replacing an entry leaves the whole new one under the name.
    ASSERT_TRUE(cache.Write(source, ThumbnailFlavor::Normal, Solid(128, 128, 0xFFFF0000)));
    EXPECT_EQ(cache.ReadFresh(source, ThumbnailFlavor::Normal)->Image.pixel(5, 5), 0xFFFF0000u);
    const QString file = cache.PathFor(source.Uri, ThumbnailFlavor::Normal);
    // The entry is readable only by its owner, and every folder the cache created, from home down
    // to normal, is 0700.
    EXPECT_EQ(ModeOf(file), 0600u);
    for (const QString& folder : {Path(QStringLiteral("home")), Path(QStringLiteral("home/.cache")), root,
                                  root + QStringLiteral("/normal")})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder.toStdString();
    // Exactly one file is left in normal/ after two writes, so the temporary file from each write
    // has been renamed or removed.
    EXPECT_EQ(QDir(root + QStringLiteral("/normal")).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});

    // A rename that cannot happen (a folder holds the name) fails and cleans its temporary file.
    const ThumbnailSource blocked = *ThumbnailSourceOf(Native(QStringLiteral("p.png")));
    ThumbnailSource other = blocked;
    other.Uri = "file:///elsewhere/x.png";
    // Creating a folder at the exact path of the Large entry makes the final rename fail after the
    // temporary file has already been written.
    ASSERT_TRUE(QDir().mkpath(cache.PathFor(other.Uri, ThumbnailFlavor::Large)));
    EXPECT_FALSE(cache.Write(other, ThumbnailFlavor::Large, Solid(10, 10, 0xFF000000)));
    EXPECT_EQ(QDir(root + QStringLiteral("/large")).entryList(QDir::Files), QStringList());
    // Writing into a cache that cannot be made fails without a trace.
    const ThumbnailCache unwritable(Path(QStringLiteral("p.png/thumbnails")));
    EXPECT_FALSE(unwritable.Write(source, ThumbnailFlavor::Normal, Solid(10, 10, 0xFF000000)));
}

TEST_F(ThumbnailCacheTest, FailEntriesHoldUntilTheFileChanges) {
    MakeFile(QStringLiteral("broken.jpg"), "not a picture", 1500000000);
    const ThumbnailCache cache(Path(QStringLiteral("thumbnails")));
    const ThumbnailSource source = *ThumbnailSourceOf(Native(QStringLiteral("broken.jpg")));
    EXPECT_FALSE(cache.HasFreshFailure(source));
    ASSERT_TRUE(cache.WriteFailure(source));
    EXPECT_TRUE(QFile::exists(cache.FailPathFor(source.Uri)));
    EXPECT_TRUE(cache.FailPathFor(source.Uri).contains(QStringLiteral("/thumbnails/fail/zev/")));
    EXPECT_TRUE(cache.HasFreshFailure(source));
    // Another program's fail entries are its own business.
    const ThumbnailCache otherApp(Path(QStringLiteral("thumbnails")), QStringLiteral("other-app"));
    EXPECT_FALSE(otherApp.HasFreshFailure(source));
    // A failure is not a thumbnail.
    EXPECT_FALSE(cache.ReadFresh(source, ThumbnailFlavor::Normal));
    // A new modification time makes the recorded failure stale, in the same way as for thumbnails.
    SetTime(QStringLiteral("broken.jpg"), 1500000100);
    EXPECT_FALSE(cache.HasFreshFailure(*ThumbnailSourceOf(Native(QStringLiteral("broken.jpg")))));
}

TEST(ThumbnailParse, RejectsWhatIsNotAFreshThumbnail) {
    ThumbnailSource source;
    source.Uri = "file:///p/a.jpg";
    source.MTime = 1234;
    source.Size = 99;
    const QImage image(64, 48, QImage::Format_RGB32);
    const QString uri = QStringLiteral("file:///p/a.jpg");
    const QByteArray good = Png(image, {{"Thumb::URI", uri}, {"Thumb::MTime", "1234"}, {"Thumb::Size", "99"}});
    // Size matches source.Size (99) and MTime matches source.MTime (1234), so this is the baseline
    // every rejected case differs from in one way.
    ASSERT_TRUE(ParseThumbnail(good, source));
    // Size is optional in the format.
    EXPECT_TRUE(ParseThumbnail(Png(image, {{"Thumb::URI", uri}, {"Thumb::MTime", "1234"}}), source));

    // A header claiming a huge picture, its checksum made right, is refused from the header.
    QByteArray huge = good;
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so the big-endian width occupies bytes 16 to 19; these bytes make 0x00100000.
    const char big[4] = {0, 0x10, 0, 0}; // 1,048,576 pixels wide
    huge.replace(16, 4, big, 4);
    // The CRC covers the chunk type and its 13 data bytes, bytes 12 to 28, and is stored
    // big-endian in bytes 29 to 32, so the patched file is still a valid PNG.
    const quint32 crc = Crc32(QByteArrayView(huge.constData() + 12, 17)); // "IHDR" + its 13 bytes
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char(crc >> (24 - 8 * i));

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case differs from the good file in one respect; "header only" keeps the signature and
    // complete IHDR (33 bytes) with no image data.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a PNG", QByteArray("GIF89a garbage")},
        {"cut short", good.left(good.size() / 2)},
        {"header only", good.left(33)},
        {"huge header", huge},
        {"too big a file", QByteArray(kMaxThumbnailFileBytes + 1, 'x')},
        {"wrong URI", Png(image, {{"Thumb::URI", "file:///p/b.jpg"}, {"Thumb::MTime", "1234"}})},
        {"no URI", Png(image, {{"Thumb::MTime", "1234"}})},
        {"older time", Png(image, {{"Thumb::URI", uri}, {"Thumb::MTime", "1233"}})},
        {"no time", Png(image, {{"Thumb::URI", uri}})},
        {"time not a number", Png(image, {{"Thumb::URI", uri}, {"Thumb::MTime", "12x4"}})},
        {"other size", Png(image, {{"Thumb::URI", uri}, {"Thumb::MTime", "1234"}, {"Thumb::Size", "98"}})},
        {"too large a picture", Png(QImage(1100, 10, QImage::Format_RGB32),
                                    {{"Thumb::URI", uri}, {"Thumb::MTime", "1234"}})},
    };
    // The failure message carries the case's label so the failing case can be identified.
    for (const Case& c : cases)
        EXPECT_FALSE(ParseThumbnail(c.bytes, source)) << c.what;
}
