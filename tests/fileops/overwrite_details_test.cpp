// The overwrite question's file lines: which two files it is about, and what it says of them.

#include "fileops/overwrite_details.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

namespace zev::fileops {
namespace {

TEST(OverwriteDetails, NamesBothFilesWithSizeAndTime) {
    QTemporaryDir tmp;
    const QString l = tmp.path() + "/l/";
    const QString r = tmp.path() + "/r/";
    QDir().mkpath(l);
    QDir().mkpath(r);
    for (const auto& [path, size] : {std::pair{l + "a.txt", 1500}, std::pair{r + "a.txt", 20}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    const utimbuf old{1000000000, 1000000000}; // 2001
    ASSERT_EQ(::utime(QFile::encodeName(r + "a.txt").constData(), &old), 0);

    OperationInput in;
    in.Code = kOpCopyToSide2;
    in.Sides[0].Path = l;
    in.Sides[0].CursorName = "a.txt";
    in.Sides[1].Path = r;
    in.Texts[kTextOverwrite] = "Overwrite?";
    const QString question = "Overwrite?    a.txt";
    ASSERT_EQ(OverwriteNameOf(in, question), "a.txt");

    // The cursor row when nothing is selected, the selection entry of that name otherwise.
    std::optional<OverwritePair> pair = OverwritePairFor(in, "a.txt");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->Existing, QFile::encodeName(r + "a.txt"));
    EXPECT_EQ(pair->Incoming, QFile::encodeName(l + "a.txt"));
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QStringList lines = OverwriteDetails(*pair, "Existing:", "New:", en).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Existing: 20 b, ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("2001")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("New: 1,500 b, ")) << lines[1].toStdString();

    in.Code = kOpMoveToSide1; // the other way round
    pair = OverwritePairFor(in, "a.txt");
    EXPECT_FALSE(pair); // side 2's cursor is not a.txt
    in.Selection.push_back({r, "a.txt", {}});
    pair = OverwritePairFor(in, "a.txt");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->Existing, QFile::encodeName(l + "a.txt"));
    EXPECT_EQ(pair->Incoming, QFile::encodeName(r + "a.txt"));

    // Deleting asks no overwrite question; a file that is gone gives no line.
    in.Code = kOpDelete;
    EXPECT_FALSE(OverwritePairFor(in, "a.txt"));
    EXPECT_EQ(OverwriteDetails({QFile::encodeName(l + "gone"), QByteArray()}, "E", "N", en), "");
}

} // namespace
} // namespace zev::fileops
