/*
 * Tests for LoadGraphic and the PCX decoder. Each case writes a small picture into a temporary
 * folder, calls LoadGraphic with the path, the extension and a converter path, then checks the
 * result, the picture size and the colours. The dispatch table covers direct decoders, converter
 * extensions, types with no reader, and upper-case extensions. The other cases cover missing or
 * damaged files, the converter's time limit, reduced decoding, and the PCX decoder on its own.
 */
#include "fixtures.h"
#include "viewing/load_graphic.h"
#include "viewing/pcx.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zev;
using namespace zev::test;

namespace {

// Every extension of both tables with a file of that type: what LoadGraphic must say.
struct DispatchCase {
    const char* extension;
    const char* writeAs; // Qt writer, or a writer of this file
    QSize size;          // expected picture size; empty: false expected
};

// Encodes through Qt's writer for the named format into memory. The result of save is not checked,
// so a format Qt cannot write gives empty or partial bytes, and the case then sees a failed load.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Each test gets its own QTemporaryDir, which is deleted with its contents when the test ends, so
// the fixed file names used below never clash between tests.
class LoadGraphicTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT: a failed write is reported, but the test goes on and the load
        // then fails as well.
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
};

} // namespace

TEST_F(LoadGraphicTest, DispatchByExtension) {
    const QImage picture = TestPicture(40, 30);
    const std::vector<DispatchCase> cases = {
        {"bmp", "bmp", {40, 30}},
        {"jpg", "jpeg", {40, 30}},
        {"jpeg", "jpeg", {40, 30}},
        {"jpe", "jpeg", {40, 30}},
        {"jif", "jpeg", {40, 30}},
        {"gif", "gif", {1, 1}},
        {"dib", "bmp", {40, 30}},
        {"rle", "bmp", {40, 30}},
        {"tga", "tga", {40, 30}},
        {"pcx", "pcx", {40, 30}},
        {"ico", "ico", {40, 30}},
        {"png", "png", {40, 30}},
        {"xbm", "xbm", {40, 30}},
        {"tif", "tiff", {40, 30}},
        {"tiff", "tiff", {40, 30}},
        // No decoder for Windows metafiles here.
        {"emf", "png", {}},
        {"wmf", "png", {}},
        // Converter extensions without a converter, and types of neither table.
        {"psd", "png", {}},
        {"ppm", "ppm", {}},
        {"exe", "png", {}},
        {"", "png", {}},
        // The extension is compared exactly: callers lower-case it.
        {"JPG", "jpeg", {}},
        {"Png", "png", {}},
    };
    for (const DispatchCase& c : cases) {
        const QString ext = QString::fromLatin1(c.extension);
        QByteArray bytes;
        const QByteArray w = c.writeAs;
        // GIF, TGA and PCX bytes come from fixture helpers, not from Qt's writer. The GIF helper
        // gives a 1 x 1 picture, which is why that case expects {1, 1} rather than 40 x 30.
        if (w == "gif")
            bytes = TinyGif();
        else if (w == "tga")
            bytes = EncodeTga(picture);
        else if (w == "pcx")
            bytes = EncodePcx24(picture);
        else
            bytes = Encoded(picture, c.writeAs);
        // An empty extension would make the name "p.", so the file is named "p.none". LoadGraphic
        // still receives the empty extension, because dispatch uses that argument and not the file
        // name.
        const QString path =
            Write(QStringLiteral("p.") + (ext.isEmpty() ? QStringLiteral("none") : ext), bytes);
        QImage out;
        const bool ok = LoadGraphic(out, path, ext, QString());
        // An empty expected size means the load must fail. For example, {"ppm", "ppm", {}} expects
        // false, because no converter path is passed.
        EXPECT_EQ(ok, !c.size.isEmpty()) << c.extension;
        if (ok) {
            EXPECT_EQ(out.size(), c.size) << c.extension;
            // Every successful load must come out without an alpha channel, whatever the source
            // format could hold.
            EXPECT_FALSE(out.hasAlphaChannel()) << c.extension;
        }
    }
}

TEST_F(LoadGraphicTest, TransparentPartsComeOutWhite) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(3, 3, qRgb(255, 0, 0));
    // A 16 x 16 icon that is fully transparent except one red pixel at (3, 3).
    const QString path = Write(QStringLiteral("i.ico"), Encoded(icon, "ico"));
    QImage out;
    ASSERT_TRUE(LoadGraphic(out, path, QStringLiteral("ico"), QString()));
    // A transparent corner pixel must come out opaque white, and the red pixel must stay red.
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(3, 3), qRgb(255, 0, 0));
}

TEST_F(LoadGraphicTest, MissingOrDamagedFilesGiveFalse) {
    QImage out;
    EXPECT_FALSE(
        LoadGraphic(out, dir.filePath(QStringLiteral("none.png")), QStringLiteral("png"), QString()));
    // A folder named like a picture is not a picture.
    QDir(dir.path()).mkdir(QStringLiteral("folder.jpg"));
    // The folder's name looks like a picture, so the extension alone does not make LoadGraphic
    // fail.
    EXPECT_FALSE(
        LoadGraphic(out, dir.filePath(QStringLiteral("folder.jpg")), QStringLiteral("jpg"), QString()));
    const QByteArray jpeg = Encoded(TestPicture(64, 64), "jpeg");
    // Only the first 20 bytes of a 64 x 64 JPEG are kept, too few to decode.
    const QString cut = Write(QStringLiteral("cut.jpg"), jpeg.left(20));
    EXPECT_FALSE(LoadGraphic(out, cut, QStringLiteral("jpg"), QString()));
    // A header that promises a picture far beyond the pixel limit is refused before decoding.
    QByteArray huge = EncodePcx8(TestPicture(4, 4));
    // The 0xFF bytes go into the header of a valid 4 x 4 PCX. Bytes 66 and 67 are the line length
    // that the short-lines PCX test changes; they are raised too, so that a too-short line cannot
    // be the reason for the refusal.
    huge[8] = char(0xFF);
    huge[9] = char(0xFF);
    huge[10] = char(0xFF);
    huge[11] = char(0xFF);
    huge[66] = char(0xFF);
    huge[67] = char(0xFF);
    const QString big = Write(QStringLiteral("big.pcx"), huge);
    EXPECT_FALSE(LoadGraphic(out, big, QStringLiteral("pcx"), QString()));
}

TEST_F(LoadGraphicTest, ConverterOnlyWithItsPathAndBoundedInTime) {
    // The blank in "a b.ppm" makes the later ImageMagick call show that a path with a space
    // reaches the converter as one argument.
    const QString ppm = Write(QStringLiteral("a b.ppm"), Encoded(TestPicture(20, 10), "ppm"));
    QImage out;
    // PPM is not decoded directly. With no converter path, or a path to a program that does not
    // exist, the load gives false.
    EXPECT_FALSE(LoadGraphic(out, ppm, QStringLiteral("ppm"), QString()));
    EXPECT_FALSE(
        LoadGraphic(out, ppm, QStringLiteral("ppm"), dir.filePath(QStringLiteral("no-such-converter"))));
    // A direct extension never goes to the converter, even with a path.
    const QString png = Write(QStringLiteral("x.png"), Encoded(TestPicture(5, 5), "png"));
    EXPECT_TRUE(
        LoadGraphic(out, png, QStringLiteral("png"), dir.filePath(QStringLiteral("no-such-converter"))));

    // A converter that never ends is stopped.
    const QString hang = dir.filePath(QStringLiteral("hang.sh"));
    // The script replaces itself with a 30-second sleep. It needs the owner's execute bit, which
    // is set on the next line.
    WriteFile(hang, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(hang, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GraphicOptions quick;
    quick.converterTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(LoadGraphic(out, ppm, QStringLiteral("ppm"), hang, quick));
    // The converter is given 300 ms. The 5-second bound is far below the 30-second sleep, so
    // passing proves the process was stopped and not waited for.
    EXPECT_LT(clock.elapsed(), 5000);

    // ImageMagick's newer "magick" command is tried first, then "convert". If neither is found,
    // the rest of the test is skipped.
    QString convert = QStandardPaths::findExecutable(QStringLiteral("magick"));
    if (convert.isEmpty())
        convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "no ImageMagick";
    ASSERT_TRUE(LoadGraphic(out, ppm, QStringLiteral("ppm"), convert)); // a name with a blank
    EXPECT_EQ(out.size(), QSize(20, 10));
    // The converter reads the type the extension names, never what the content claims.
    const QString fake = Write(QStringLiteral("fake.psd"), Encoded(TestPicture(5, 5), "png"));
    // The file holds PNG bytes but is named .psd. The load must fail, because the converter is
    // asked for the type the extension names.
    EXPECT_FALSE(LoadGraphic(out, fake, QStringLiteral("psd"), convert));
}

TEST_F(LoadGraphicTest, ReductionDecodesOnlyWhatIsAskedFor) {
    const QString path = Write(QStringLiteral("big.jpg"), Encoded(TestPicture(1600, 1200), "jpeg"));
    GraphicOptions options;
    // The callback gets the full picture size and asks for an empty crop rectangle and a 128 x 96
    // result.
    options.reduce = [](QSize) { return GraphicReduction{QRect(), QSize(128, 96)}; };
    QImage out;
    GraphicInfo info;
    ASSERT_TRUE(LoadGraphic(out, path, QStringLiteral("jpg"), QString(), options, &info));
    EXPECT_EQ(out.size(), QSize(128, 96));
    // The info reports the full 1600 x 1200 size even though only 128 x 96 was returned.
    EXPECT_EQ(info.fullSize, QSize(1600, 1200));
}

TEST(Pcx, DecodesPaletteAndTrueColourPictures) {
    const QImage picture = TestPicture(37, 11); // odd width: lines are padded
    // The 8-bit encoder writes grey. Each decoded pixel must equal qGray of the source pixel
    // repeated in all three channels.
    const QImage grey = DecodePcx(EncodePcx8(picture));
    ASSERT_EQ(grey.size(), picture.size());
    const QImage rgb = DecodePcx(EncodePcx24(picture));
    ASSERT_EQ(rgb.size(), picture.size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            ASSERT_EQ(grey.pixel(x, y), qRgb(qGray(p), qGray(p), qGray(p))) << x << "," << y;
            // 24-bit PCX must keep the exact colours. OR-ing 0xFF000000 compares the pixel as
            // fully opaque.
            ASSERT_EQ(rgb.pixel(x, y), p | 0xFF000000) << x << "," << y;
        }
}

TEST(Pcx, RejectsBadHeadersAndKeepsTruncatedData) {
    const QByteArray good = EncodePcx24(TestPicture(16, 16));
    QByteArray notPcx = good;
    // Changing the first header byte must make the data be refused as not PCX.
    notPcx[0] = 0x0B;
    EXPECT_TRUE(DecodePcx(notPcx).isNull());
    // 127 bytes is too short for the header, so the result is a null image.
    EXPECT_TRUE(DecodePcx(good.left(127)).isNull());
    QByteArray shortLines = good;
    shortLines[66] = 1; // a line of 1 byte cannot hold 16 pixels
    shortLines[67] = 0;
    EXPECT_TRUE(DecodePcx(shortLines).isNull());
    QByteArray badDepth = good;
    // A bits-per-pixel value of 5 is not accepted.
    badDepth[3] = 5;
    EXPECT_TRUE(DecodePcx(badDepth).isNull());
    // Cut in the middle of the data: the part read is kept, the rest is black.
    const QImage half = DecodePcx(good.left(good.size() / 2));
    ASSERT_EQ(half.size(), QSize(16, 16));
    EXPECT_EQ(half.pixel(15, 15), qRgb(0, 0, 0));
}
