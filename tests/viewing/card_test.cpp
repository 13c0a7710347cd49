#include "fixtures.h"
#include "viewing/quick_info_build.h"
#include "viewing/load_graphic.h"
#include "viewing/quick_info_card.h"
#include "viewing/video_frames.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <gtest/gtest.h>
#include <map>

using namespace zev;
using namespace zev::test;

TEST(QuickInfoCard, PictureFitRules) {
    struct Case {
        QSize size;
        bool stretch;
        QSize target;
        float sx, sy;
    };
    const Case cases[] = {
        // A strip thinner than 0.3 of its length: unscaled, its top-left part fills the card.
        {{1000, 200}, false, {1000, 200}, 1.0f, 1.0f},
        {{200, 1000}, false, {200, 1000}, 1.0f, 1.0f},
        // Wider than 0.3: stretched to fit, keeping its aspect.
        {{1000, 400}, true, {128, 51}, 1.0f, 0.4f},
        {{400, 1000}, true, {51, 128}, 0.4f, 1.0f},
        {{300, 300}, true, {128, 128}, 1.0f, 1.0f},
        // Small pictures are drawn 1:1.
        {{100, 50}, false, {100, 50}, 100 / 128.0f, 50 / 128.0f},
        {{127, 127}, false, {127, 127}, 127 / 128.0f, 127 / 128.0f},
        // 128 pixels already count as large: this strip is drawn unscaled.
        {{128, 20}, false, {128, 20}, 1.0f, 20 / 128.0f},
    };
    for (const Case& c : cases) {
        const PictureFit fit = FitPicture(c.size);
        EXPECT_EQ(fit.Stretch, c.stretch) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(fit.Target.size(), c.target) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(fit.ScaleX, c.sx, 1e-6) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(fit.ScaleY, c.sy, 1e-6) << c.size.width() << "x" << c.size.height();
    }
}

TEST(QuickInfoCard, PicturesLandOnTheCardAsTheFitSays) {
    QTemporaryDir dir;
    // 1000 x 400: stretched to 128 x 51, background below it.
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(TestPicture(1000, 400).save(wide));
    std::optional<InfoCard> card = PictureCard(wide, QStringLiteral("png"));
    ASSERT_TRUE(card);
    EXPECT_NE(card->Image.pixel(10, 40), kCardBackground);
    EXPECT_EQ(card->Image.pixel(10, 60), kCardBackground);
    EXPECT_FALSE(card->UseTextTexture);
    // 1000 x 200: unscaled: the card's right edge still shows the picture's pixel 127.
    const QString strip = dir.filePath(QStringLiteral("strip.png"));
    const QImage stripPicture = TestPicture(1000, 200);
    ASSERT_TRUE(stripPicture.save(strip));
    card = PictureCard(strip, QStringLiteral("png"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Image.pixel(127, 127), stripPicture.pixel(127, 127));
    EXPECT_FLOAT_EQ(card->ScaleX, 1.0f);
    // 100 x 50: 1:1 at the top left.
    const QString small = dir.filePath(QStringLiteral("small.png"));
    const QImage smallPicture = TestPicture(100, 50);
    ASSERT_TRUE(smallPicture.save(small));
    card = PictureCard(small, QStringLiteral("png"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Image.pixel(99, 49), smallPicture.pixel(99, 49));
    EXPECT_EQ(card->Image.pixel(100, 49), kCardBackground);
}

namespace {

// A figure of /proc/self/status in bytes (VmRSS, VmHWM), -1 when it cannot be read.
qint64 StatusBytes(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts a new high-water mark of the resident memory; false where the system does not allow it.
bool ResetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

// A card never costs more than a few dozen megabytes, whatever size the file claims: the two
// hostile fixtures are a 97 KB PNG and a 35-byte GIF whose decode would take 400 MB each.
TEST(QuickInfoCard, PreviewMemoryStaysBoundedForAnyPicture) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString drawing = dir.filePath(QStringLiteral("drawing.png"));
    ASSERT_TRUE(TestPicture(4000, 3000).save(photo, "jpeg", 80));
    ASSERT_TRUE(TestPicture(2500, 2000).save(drawing, "png"));
    const QString hostile = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/hostile/");
    struct Case {
        QString path;
        QString extension;
        bool card;
    };
    const Case cases[] = {
        {hostile + QStringLiteral("huge-10000x10000.png"), QStringLiteral("png"), false},
        {hostile + QStringLiteral("huge-9999x9999.gif"), QStringLiteral("gif"), false},
        {photo, QStringLiteral("jpg"), true},   // decoded at reduced size
        {drawing, QStringLiteral("png"), true}, // small enough to decode whole
    };
    constexpr qint64 kBound = 64LL * 1024 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const bool measured = ResetPeakMemory();
        const qint64 rest = StatusBytes("VmRSS:");
        const std::optional<InfoCard> card = PictureCard(c.path, c.extension);
        const qint64 peak = StatusBytes("VmHWM:");
        EXPECT_EQ(card.has_value(), c.card);
        if (measured && rest > 0 && peak > 0) {
            EXPECT_LT(peak - rest, kBound) << "peak " << (peak - rest) / (1024 * 1024) << " MB above rest";
        }
    }
    // Refused with the reason, not silently.
    GraphicOptions options;
    options.maxDecodeBytes = kPreviewDecodeBytes;
    QImage picture;
    GraphicInfo info;
    EXPECT_FALSE(LoadGraphic(picture, hostile + QStringLiteral("huge-10000x10000.png"), QStringLiteral("png"), QString(),
                             options, &info));
    EXPECT_EQ(info.error, PictureTooLargeText());
    // The Lister, which has no such bound, still shows what fits its pixel limit.
    EXPECT_TRUE(LoadGraphic(picture, drawing, QStringLiteral("png"), QString()));
}

TEST(QuickInfoCard, DrawInfoTextWrapsLongLinesAtBreaks) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    const QString longLine =
        QStringLiteral("  alpha beta gamma delta epsilon zeta eta theta iota kappa lambda  ");
    ASSERT_GT(fm.horizontalAdvance(longLine.trimmed()), 128);
    const InfoCard one = DrawInfoText({QStringLiteral("short")}, font, Qt::black);
    const InfoCard wrapped = DrawInfoText({longLine}, font, Qt::black);
    EXPECT_TRUE(wrapped.UseTextTexture);
    // One line: y = one line height; several pieces make the card taller.
    EXPECT_FLOAT_EQ(one.ScaleY, std::min(1.0f, float(fm.height() + 15) / 128));
    EXPECT_GT(wrapped.ScaleY, one.ScaleY + float(fm.height()) / 128 - 1e-4f);
    // No piece is wider than the card allows: nothing drawn right of 8 + 128.
    EXPECT_LE(wrapped.ScaleX, 1.0f);
    for (int y = 0; y < 128; ++y)
        for (int x = 8 + 121 + 2; x < 128; ++x)
            ASSERT_EQ(wrapped.Image.pixel(x, y), kCardBackground) << x << "," << y;

    // A line without break points cannot wrap and is drawn whole (cut by the card); a
    // line of only break points must not hang the walk.
    const InfoCard unbroken =
        DrawInfoText({QString(200, u'W'), QString(300, u'.'), QString(80, u'-') + u'x'}, font, Qt::black);
    EXPECT_FLOAT_EQ(unbroken.ScaleX, 1.0f);
    // Lines stop once the card is full.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QStringLiteral("line %1").arg(i);
    EXPECT_FLOAT_EQ(DrawInfoText(many, font, Qt::black).ScaleY, 1.0f);
}

TEST(QuickInfoCard, FolderListingPutsFoldersFirstAndColoursByType) {
    QTemporaryDir dir;
    for (const char* f : {"c.txt", "b.zip", "a.exe"})
        WriteFile(dir.filePath(QString::fromLatin1(f)), "x");
    QDir(dir.path()).mkdir(QStringLiteral("d"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    const std::optional<InfoCard> card = DirectoryCard(dir.path(), font);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->UseTextTexture);
    // The first row where each colour appears, top to bottom: d black, then the files by
    // extension: exe green, txt blue, zip dark red.
    std::map<char, int> first;
    for (int y = 0; y < 128; ++y)
        for (int x = 8; x < 128; ++x) {
            const QRgb p = card->Image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (r + g + b > 300)
                continue; // background and the light edges of letters
            char kind = 0;
            if (r < 60 && g < 60 && b < 60)
                kind = 'k';
            else if (g > r + 30 && g > b + 30)
                kind = 'g';
            else if (b > r + 60 && b > g + 60)
                kind = 'b';
            else if (r > g + 50 && r > b + 50)
                kind = 'r';
            if (kind != 0)
                first.emplace(kind, y);
        }
    ASSERT_EQ(first.size(), 4u);
    EXPECT_LT(first['k'], first['g']);
    EXPECT_LT(first['g'], first['b']);
    EXPECT_LT(first['b'], first['r']);
}

TEST(QuickInfoCard, VideoStepRule) {
    struct Case {
        int length, step;
    };
    for (const Case c : {Case{0, 1}, Case{100, 1}, Case{524, 1}, Case{525, 15}, Case{7000, 200}})
        EXPECT_EQ(VideoStep(c.length), c.step) << c.length;
    // 100 frames: one frame per drawn frame, back to 1 at the end.
    EXPECT_EQ(NextVideoFrame(1, 1, 100), 2);
    EXPECT_EQ(NextVideoFrame(99, 1, 100), 1);
    // 7000 frames: 200 at a time, every 500 ms, wrapping to 1.
    EXPECT_EQ(NextVideoFrame(6801, 200, 7000), 1);
    EXPECT_TRUE(VideoStepDue(1, 1000, 1001));
    EXPECT_FALSE(VideoStepDue(200, 1000, 1500));
    EXPECT_TRUE(VideoStepDue(200, 1000, 1501));
    EXPECT_TRUE(VideoStepDue(200, 1000, 400)); // a clock that went back does not freeze it
}

TEST(QuickInfoCard, BuildDispatch) {
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    WriteFile(txt, "Hello card\nsecond line\n");
    const QString exe = dir.filePath(QStringLiteral("a.exe"));
    WriteFile(exe, "MZ");
    const QString png = dir.filePath(QStringLiteral("p.PNG")); // the extension is lower-cased first
    ASSERT_TRUE(TestPicture(10, 10).save(png, "png"));
    QuickInfoRequest r;
    r.Font = QFont(QStringLiteral("Liberation Sans"), 9);
    r.Color = Qt::black;
    r.FullPath = txt;
    EXPECT_TRUE(BuildQuickInfoCard(r));
    r.FullPath = png;
    EXPECT_TRUE(BuildQuickInfoCard(r));
    r.FullPath = dir.path() + u'/';
    EXPECT_TRUE(BuildQuickInfoCard(r));
    r.FullPath = exe;
    EXPECT_FALSE(BuildQuickInfoCard(r));
    r.FullPath = dir.filePath(QStringLiteral("gone.txt"));
    EXPECT_FALSE(BuildQuickInfoCard(r));
    r.FullPath = txt;
    r.InArchive = true;
    EXPECT_FALSE(BuildQuickInfoCard(r));
}
