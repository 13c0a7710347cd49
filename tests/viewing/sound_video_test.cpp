/*
 * Tests for sound information lines, video frame strips and document text. The files they read are
 * built with fixture helpers or TagLib, and the ffmpeg-based video tests are skipped when
 * MakeVideo fails. SoundLines is checked for WAV properties, MP3 tags and stream lines, and the
 * bit-rate kind. ReadVideoStrip is checked for frame count, step and scale. OpeningLines,
 * DocumentLines and RunFilter are checked for line splitting, per-type filtering, code pages, time
 * limits and output limits.
 */
#include "fixtures.h"
#include "viewing/document_text.h"
#include "viewing/sound_info.h"
#include "viewing/video_frames.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace zev;
using namespace zev::test;

TEST(SoundInfo, SecondsFormat) {
    // Seconds are shown with one decimal and no leading zero below one: 0.5 gives ".5", and 61.25
    // rounds to "61.3".
    EXPECT_EQ(FormatSeconds(0.5), QStringLiteral(".5"));
    EXPECT_EQ(FormatSeconds(0), QStringLiteral(".0"));
    EXPECT_EQ(FormatSeconds(61.25), QStringLiteral("61.3"));
}

TEST(SoundInfo, WavProperties) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    WriteFile(wav, PcmWav(22050, 2, 16, 15));
    const auto lines = SoundLines(wav, QStringLiteral("wav"));
    ASSERT_TRUE(lines);
    // The rate line is in bytes per second: 22050 samples × 2 channels × 2 bytes (16 bit) = 88200.
    EXPECT_EQ(*lines, QStringList({QStringLiteral("PCM"), QStringLiteral("88200 b/s"),
                                   QStringLiteral("16 bit  Stereo"), QStringLiteral("1.5 sec.")}));
}

TEST(SoundInfo, Mp3TagsThenStream) {
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("a.mp3"));
    WriteFile(mp3, Mp3Frames(200));
    {
        // TagLib opens the file by its encoded local name. The inner scope closes the file before
        // SoundLines reads it.
        TagLib::MPEG::File f(QFile::encodeName(mp3).constData());
        TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
        tag->setArtist("The Artist");
        tag->setTitle("A Title");
        // The empty album and year 0 must leave no lines, which is why seven lines are expected,
        // not nine.
        tag->setAlbum("");
        tag->setYear(0); // no year: no year line
        tag->setGenre("Jazz");
        auto* composer = new TagLib::ID3v2::TextIdentificationFrame("TCOM", TagLib::String::UTF8);
        composer->setText("Composer");
        tag->addFrame(composer);
        ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v2));
    }
    const auto lines = SoundLines(mp3, QStringLiteral("mp3"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 7);
    EXPECT_EQ(lines->at(0), QStringLiteral("The Artist"));
    EXPECT_EQ(lines->at(1), QStringLiteral("A Title"));
    EXPECT_EQ(lines->at(2), QStringLiteral("Jazz"));
    EXPECT_EQ(lines->at(3), QStringLiteral("Composer")); // still fewer than 4 lines before it
    // The bit-rate line keeps its trailing blanks, so the comparison is exact.
    EXPECT_EQ(lines->at(4), QStringLiteral("CBR 128 kbit/s   "));
    EXPECT_EQ(lines->at(5), QStringLiteral("44100 Hz   Joint Stereo"));
    EXPECT_TRUE(lines->at(6).endsWith(QStringLiteral(" sec.")));
}

TEST(SoundInfo, Mp3BitRateKind) {
    QTemporaryDir dir;
    // The same stream with a "Xing" header in its first frame (variable bit rate) and with
    // an "Info" header (the same header for a constant bit rate).
    for (const char* marker : {"Xing", "Info"}) {
        QByteArray bytes = Mp3Frames(100);
        // The four marker bytes overwrite the stream at offset 36; the two files differ only in
        // that marker.
        bytes.replace(36, 4, marker);
        const QString mp3 = dir.filePath(QString::fromLatin1(marker) + QStringLiteral(".mp3"));
        WriteFile(mp3, bytes);
        const auto lines = SoundLines(mp3, QStringLiteral("mp3"));
        ASSERT_TRUE(lines) << marker;
        // "Xing" must give a line starting "VBR " and "Info" a line starting "CBR ".
        EXPECT_TRUE(lines->front().startsWith(QByteArray(marker) == "Xing" ? QStringLiteral("VBR ")
                                                                           : QStringLiteral("CBR ")))
            << marker << " " << lines->front().toStdString();
    }
}

TEST(VideoFrames, ShortVideoPlaysEveryFrame) {
    QTemporaryDir dir;
    const QString avi = dir.filePath(QStringLiteral("v.avi"));
    if (!MakeVideo(avi, 40))
        GTEST_SKIP() << "no ffmpeg tool";
    const std::optional<VideoStrip> strip = ReadVideoStrip(avi);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->Length, 40);
    EXPECT_EQ(strip->Step, 1);
    EXPECT_EQ(strip->FrameSize, QSize(320, 240));
    // Of 40 frames with step 1, frame 0 is not in the strip, leaving frames 1 to 39, that is 39
    // frames.
    EXPECT_EQ(int(strip->Frames.size()), 39); // frames 1..39
    EXPECT_FLOAT_EQ(strip->Frames.front().ScaleX, 1.0f);
    // A 320 x 240 frame fitted into 128 x 96 gives scales 1.0 and 0.75, since 240 / 320 = 0.75.
    EXPECT_FLOAT_EQ(strip->Frames.front().ScaleY, 0.75f);
    // Row 100 lies below the 96-row frame, so it shows the card background, while (64, 48) inside
    // the frame does not.
    EXPECT_EQ(strip->Frames.front().Image.pixel(0, 100), kCardBackground); // below the 128 x 96 frame
    EXPECT_NE(strip->Frames.front().Image.pixel(64, 48), kCardBackground);
}

TEST(VideoFrames, LongVideoIsSampled) {
    QTemporaryDir dir;
    const QString avi = dir.filePath(QStringLiteral("long.avi"));
    if (!MakeVideo(avi, 1050, QStringLiteral("64x48")))
        GTEST_SKIP() << "no ffmpeg tool";
    const std::optional<VideoStrip> strip = ReadVideoStrip(avi);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->Length, 1050);
    EXPECT_EQ(strip->Step, 30);
    // With 1050 frames the step is 30. Sampling from frame 1 gives 1, 31, …, 1021: (1021 − 1) / 30
    // + 1 = 35 frames, since 1051 is past the end.
    EXPECT_EQ(int(strip->Frames.size()), 35);            // 1, 31, ..., 1021
    EXPECT_FLOAT_EQ(strip->Frames.front().ScaleX, 0.5f); // 64 x 48 fits: drawn 1:1
}

TEST(DocumentText, OpeningLinesStopAfterEnough) {
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line %1 of ten\n").arg(i, 2, 10, QChar(u'0')); // 14 + 2 counted
    const QStringList lines = OpeningLines(text, 300);
    // Each line counts 16: 14 characters plus 2. Lines are added until the total passes 300, so
    // the 19th line, which reaches 304, is the last one.
    EXPECT_EQ(lines.size(), 19); // 18 * 16 = 288 <= 300, 19 * 16 = 304 > 300
    EXPECT_EQ(lines.first(), QStringLiteral("line 00 of ten"));
    // CR LF and a lone CR both end a line.
    EXPECT_EQ(OpeningLines(QStringLiteral("a\r\nb\rc")), QStringList({"a", "b", "c"}));
}

TEST(DocumentText, FiltersByType) {
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("a.html"));
    WriteFile(
        html,
        "<html><body><h1>Head</h1><p>Body <img src='http://example.invalid/x.png'>text</p></body></html>");
    // The heading and the paragraph become separate lines, and the image tag leaves no text
    // between "Body" and "text".
    EXPECT_EQ(DocumentLines(html, QStringLiteral("html")).mid(0, 2),
              QStringList({QStringLiteral("Head"), QStringLiteral("Body text")}));
    const QString txt = dir.filePath(QStringLiteral("a.txt"));
    WriteFile(txt, "\n\n  first\nsecond");
    // Leading blank lines and leading blanks are dropped.
    EXPECT_EQ(DocumentLines(txt, QStringLiteral("txt")), QStringList({"first", "second"}));
    const QString empty = dir.filePath(QStringLiteral("e.txt"));
    WriteFile(empty, "  \n\n");
    EXPECT_TRUE(DocumentLines(empty, QStringLiteral("txt")).isEmpty());
    // Text from before UTF-8 reads in the ANSI page of the code-page setting.
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    WriteFile(old, "\xCF\xF0\xE8\xE2\xE5\xF2");
    DocumentLimits cyrillic;
    cyrillic.codePage = 1251;
    // With codePage 1251 the non-UTF-8 bytes must give the expected text shown.
    EXPECT_EQ(DocumentLines(old, QStringLiteral("txt"), cyrillic), QStringList{QString::fromUtf8("Привет")});
}

TEST(DocumentText, FiltersAreBoundedInTime) {
    QElapsedTimer clock;
    clock.start();
    // The three arguments are the program's arguments, a time limit in milliseconds and an output
    // limit in bytes. A 20-second sleep with a 300 ms limit must give no result well within 5
    // seconds.
    EXPECT_FALSE(RunFilter(QStringLiteral("sleep"), {QStringLiteral("20")}, 300, 1024));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(RunFilter(QStringLiteral("no-such-filter-program"), {}, 300, 1024));
    // Output beyond the limit is cut, not collected without end.
    const auto out = RunFilter(QStringLiteral("yes"), {}, 5000, 4096);
    ASSERT_TRUE(out);
    EXPECT_LE(out->size(), 4096);
}
