#include "fixtures.h"
#include "platform/thumbnail_cache.h"
#include "viewing/quick_info_card.h"
#include "viewing/tile_faces.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace zev;
using namespace zev::test;

namespace {

void SetTime(const QString& path, qint64 seconds) {
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QImage Solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// The second look at a picture comes from the cache, and a changed picture is decoded again.
TEST(QuickInfoThumbnails, SecondLookReadsTheCacheUntilThePictureChanges) {
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    // A name that must be escaped in the URI.
    const QString path = dir.filePath(QStringLiteral("a photo #1.png"));
    ASSERT_TRUE(TestPicture(1000, 400).save(path));
    SetTime(path, 1700000000);
    const std::optional<InfoCard> first = PictureCard(path, QStringLiteral("png"), &cache);
    ASSERT_TRUE(first);
    const ThumbnailSource source = *ThumbnailSourceOf(QFile::encodeName(path));
    EXPECT_TRUE(source.Uri.endsWith("/a%20photo%20%231.png"));
    const std::optional<Thumbnail> stored = cache.ReadFresh(source, ThumbnailFlavor::Normal);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Image.size(), QSize(128, 51));
    EXPECT_EQ(stored->OriginalSize, QSize(1000, 400));

    // Plant a thumbnail of one colour: the card shows it, so it did not decode the picture.
    ASSERT_TRUE(cache.Write(source, ThumbnailFlavor::Normal, Solid(128, 51, 0xFF123456), QSize(1000, 400)));
    std::optional<InfoCard> second = PictureCard(path, QStringLiteral("png"), &cache);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Image.pixel(60, 25), 0xFF123456u);
    EXPECT_EQ(second->Image.pixel(60, 60), kCardBackground); // laid out as the picture's own fit
    EXPECT_FLOAT_EQ(second->ScaleY, first->ScaleY);

    // The picture changes (a new time): decoded again, and the cache holds the new one.
    SetTime(path, 1700000005);
    std::optional<InfoCard> third = PictureCard(path, QStringLiteral("png"), &cache);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Image.pixel(60, 25), first->Image.pixel(60, 25));
    EXPECT_NE(third->Image.pixel(60, 25), 0xFF123456u);
    const std::optional<Thumbnail> renewed = cache.ReadFresh(*ThumbnailSourceOf(QFile::encodeName(path)),
                                                             ThumbnailFlavor::Normal);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->Image.pixel(60, 25), 0xFF123456u);
}

TEST(QuickInfoThumbnails, PicturesTheCardDoesNotStretchAreNotCached) {
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    for (const QSize size : {QSize(100, 50), QSize(1000, 200)}) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(size.width()));
        ASSERT_TRUE(TestPicture(size.width(), size.height()).save(path));
        ASSERT_TRUE(PictureCard(path, QStringLiteral("png"), &cache));
        const ThumbnailSource source = *ThumbnailSourceOf(QFile::encodeName(path));
        EXPECT_FALSE(QFile::exists(cache.PathFor(source.Uri, ThumbnailFlavor::Normal))) << size.width();
        // Nor does another program's thumbnail of it (without the original's size: the
        // picture's own, or scaled to 128 across) replace the card's own corner of the picture.
        const QSize thumbnailSize = size.width() > 128 ? QSize(128, 26) : size;
        ASSERT_TRUE(cache.Write(source, ThumbnailFlavor::Normal,
                                Solid(thumbnailSize.width(), thumbnailSize.height(), 0xFF123456)));
        const std::optional<InfoCard> card = PictureCard(path, QStringLiteral("png"), &cache);
        ASSERT_TRUE(card);
        EXPECT_NE(card->Image.pixel(5, 5), 0xFF123456u) << size.width();
    }
}

TEST(QuickInfoThumbnails, UnreadablePictureGetsAFailEntry) {
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    const QString path = dir.filePath(QStringLiteral("broken.jpg"));
    ASSERT_TRUE(WriteFile(path, QByteArray("\xFF\xD8\xFF\xE0 not really", 15)));
    SetTime(path, 1600000000);
    EXPECT_FALSE(PictureCard(path, QStringLiteral("jpg"), &cache));
    const ThumbnailSource source = *ThumbnailSourceOf(QFile::encodeName(path));
    EXPECT_TRUE(cache.HasFreshFailure(source));
    EXPECT_FALSE(QFile::exists(cache.PathFor(source.Uri, ThumbnailFlavor::Normal)));
    // Repaired: a new time, and the card is there.
    QFile::remove(path);
    ASSERT_TRUE(TestPicture(300, 300).save(path, "jpeg"));
    SetTime(path, 1600000010);
    EXPECT_TRUE(PictureCard(path, QStringLiteral("jpg"), &cache));
}

// A tile's face: decoded once (no larger than a normal thumbnail) and stored, then read from
// the cache; a file that is no picture gets a fail entry and no face.
TEST(TileFaces, DecodeOnceThenReadTheCache) {
    QTemporaryDir dir;
    const ThumbnailCache cache(dir.filePath(QStringLiteral("thumbnails")));
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(TestPicture(300, 600).save(path));
    SetTime(path, 1700000000);
    const std::optional<TileFace> first = TileFacePicture(path, QStringLiteral("png"), cache);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Picture.size(), QSize(64, 128));
    const ThumbnailSource source = *ThumbnailSourceOf(QFile::encodeName(path));
    ASSERT_TRUE(cache.ReadFresh(source, ThumbnailFlavor::Normal));
    // A planted entry is what the next look shows; the key names the file as it is now.
    ASSERT_TRUE(cache.Write(source, ThumbnailFlavor::Normal, Solid(64, 128, 0xFF00FF00)));
    const std::optional<TileFace> second = TileFacePicture(path, QStringLiteral("png"), cache);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Picture.pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(second->Key, first->Key);
    SetTime(path, 1700000009);
    const std::optional<TileFace> changed = TileFacePicture(path, QStringLiteral("png"), cache);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->Key, first->Key);
    EXPECT_NE(changed->Picture.pixel(10, 10), 0xFF00FF00u);

    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    ASSERT_TRUE(WriteFile(fake, "no picture at all"));
    EXPECT_FALSE(TileFacePicture(fake, QStringLiteral("png"), cache));
    EXPECT_TRUE(cache.HasFreshFailure(*ThumbnailSourceOf(QFile::encodeName(fake))));
}
