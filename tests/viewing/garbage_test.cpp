// Damaged and hostile inputs for every decoder: truncations of valid files and random bytes
// must give no picture, no card or the reader's error - never a crash or a hang.
#include "fixtures.h"
#include "viewing/document_text.h"
#include "viewing/load_graphic.h"
#include "viewing/pcx.h"
#include "viewing/quick_info_card.h"
#include "viewing/sound_info.h"
#include "viewing/video_frames.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace zev;
using namespace zev::test;

namespace {

// Encodes the picture in memory with Qt's writer for the named format, giving the bytes a file of
// that type would hold.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Cuts of a valid file at several lengths, the same with flipped bytes, and random bytes.
std::vector<QByteArray> Damaged(const QByteArray& valid, quint32 seed) {
    // The fixed seed makes every run produce the same damaged inputs, so any failure can be
    // repeated.
    QRandomGenerator rng(seed);
    std::vector<QByteArray> out;
    // Builds 31 inputs in all: six fixed cuts, seven eighths, twelve copies with flipped bytes and
    // six random blocks. Cut 0 gives an empty file, and cuts longer than the file give it whole.
    for (int cut : {0, 1, 4, 16, 64, 200})
        out.push_back(valid.left(cut));
    for (int part = 1; part < 8; ++part)
        out.push_back(valid.left(valid.size() * part / 8));
    for (int i = 0; i < 12; ++i) {
        QByteArray flipped = valid;
        // Makes up to eight random byte writes per copy, and positions may repeat. The isEmpty
        // check keeps an empty input from reaching bounded(0).
        for (int k = 0; k < 8 && !flipped.isEmpty(); ++k)
            flipped[int(rng.bounded(quint32(flipped.size())))] = char(rng.bounded(256));
        out.push_back(flipped);
    }
    for (int i = 0; i < 6; ++i) {
        // Noise lengths run from 1 to 4095 bytes, since the upper bound is exclusive.
        QByteArray noise(int(rng.bounded(1, 4096)), 0);
        for (char& c : noise)
            c = char(rng.bounded(256));
        out.push_back(noise);
    }
    return out;
}

} // namespace

// Feeds every damaged variant of nine picture formats to LoadGraphic and to the reduced card
// decode. It also feeds damaged 24-bit PCX bytes to DecodePcx directly.
TEST(Garbage, Pictures) {
    QTemporaryDir dir;
    const QImage picture = TestPicture(64, 48);
    const std::vector<std::pair<const char*, QByteArray>> valid = {
        {"bmp", Encoded(picture, "bmp")}, {"jpg", Encoded(picture, "jpeg")},
        {"png", Encoded(picture, "png")}, {"gif", TinyGif()},
        {"tga", EncodeTga(picture)},      {"tif", Encoded(picture, "tiff")},
        {"ico", Encoded(picture, "ico")}, {"xbm", Encoded(picture, "xbm")},
        {"pcx", EncodePcx8(picture)},
    };
    QElapsedTimer clock;
    clock.start();
    for (const auto& [ext, bytes] : valid) {
        int n = 0;
        for (const QByteArray& damaged : Damaged(bytes, 7)) {
            // Each input gets its own file name, keeping the extension that is also passed to the
            // loader.
            const QString path = dir.filePath(QStringLiteral("g%1.").arg(n++) + QString::fromLatin1(ext));
            WriteFile(path, damaged);
            QImage out;
            // Damage may still decode; a success must then give a non-null picture of at most 100
            // million pixels.
            if (LoadGraphic(out, path, QString::fromLatin1(ext), QString())) {
                EXPECT_FALSE(out.isNull()) << ext;
                EXPECT_LE(qint64(out.width()) * out.height(), 100LL * 1000 * 1000) << ext;
            }
            // The result is ignored: returning at all is what is checked here.
            PictureCard(path, QString::fromLatin1(ext)); // the card's reduced decode too
        }
        for (const QByteArray& damaged : Damaged(EncodePcx24(picture), 11))
            DecodePcx(damaged);
    }
    // The whole loop has to finish within 60 s, so a decoder stuck on some input fails the test
    // rather than only slowing it.
    EXPECT_LT(clock.elapsed(), 60000);
}

// Damages a half-second 8 kHz mono WAV, 40 MP3 frames and a lone ASF GUID; SoundLines only has to
// return.
TEST(Garbage, SoundFiles) {
    QTemporaryDir dir;
    const std::vector<std::pair<const char*, QByteArray>> valid = {
        {"wav", PcmWav(8000, 1, 8, 5)},
        {"mp3", Mp3Frames(40)},
        {"wma",
         QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c")}, // an ASF header GUID and nothing else
    };
    for (const auto& [ext, bytes] : valid) {
        int n = 0;
        for (const QByteArray& damaged : Damaged(bytes, 3)) {
            const QString path = dir.filePath(QStringLiteral("s%1.").arg(n++) + QString::fromLatin1(ext));
            WriteFile(path, damaged);
            SoundLines(path, QString::fromLatin1(ext));
        }
    }
}

TEST(Garbage, Videos) {
    QTemporaryDir dir;
    const QString avi = dir.filePath(QStringLiteral("v.avi"));
    QByteArray valid;
    // Without ffmpeg, the damaged inputs are made from a short RIFF/AVI header.
    if (MakeVideo(avi, 10, QStringLiteral("64x48"))) {
        QFile f(avi);
        f.open(QIODevice::ReadOnly);
        valid = f.readAll();
    } else {
        valid = "RIFF\x10\0\0\0AVI LIST";
    }
    VideoLimits limits;
    // ReadVideoStrip gets a 1.5 s budget, and each input must come back within 5 s. The clock
    // restarts per input, so one slow input cannot hide behind fast ones.
    limits.timeBudgetMs = 1500;
    QElapsedTimer clock;
    int n = 0;
    for (const QByteArray& damaged : Damaged(valid, 5)) {
        const QString path = dir.filePath(QStringLiteral("g%1.avi").arg(n++));
        WriteFile(path, damaged);
        clock.start();
        const auto strip = ReadVideoStrip(path, limits);
        EXPECT_LT(clock.elapsed(), 5000);
        // A strip that is returned must hold at least one frame.
        if (strip) {
            EXPECT_FALSE(strip->Frames.empty());
        }
    }
}

TEST(Garbage, Documents) {
    QTemporaryDir dir;
    const std::vector<std::pair<const char*, QByteArray>> valid = {
        {"doc", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0')},
        {"xls", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\1')},
        {"pdf", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF"},
        {"docx", "PK\x03\x04 not really a zip"},
        {"odt", "PK\x05\x06" + QByteArray(18, '\0')},
        {"html", "<html><body><p>" + QByteArray(5000, '<') + "</body>"},
        {"txt", QByteArray("\xFF\xFE\0\0 text", 9)},
    };
    DocumentLimits limits;
    // Each document read is limited to 2 s; results are ignored, and only returning without a
    // crash or hang counts.
    limits.timeoutMs = 2000;
    for (const auto& [ext, bytes] : valid) {
        int n = 0;
        for (const QByteArray& damaged : Damaged(bytes, 9)) {
            const QString path = dir.filePath(QStringLiteral("d%1.").arg(n++) + QString::fromLatin1(ext));
            WriteFile(path, damaged);
            DocumentLines(path, QString::fromLatin1(ext), limits);
        }
    }
}
