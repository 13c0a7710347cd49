/*
 * Tests the clipboard and drag file lists: paths become a text/uri-list plus a gnome-copied-files
 * list with a copy or cut verb, and LocalFilesOf reads them back. Foreign lists are parsed
 * leniently: line endings, comments, a localhost host, other schemes, a bad escape and empty input
 * are each checked.
 */
#include "platform/file_lists.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zev;

TEST(FileLists, OddNamesSurviveTheRoundTrip) {
    const QList<QByteArray> paths{
        "/home/ann/report.txt",
        "/home/ann/with space/and \"quotes\" 'too'.txt",
        "/home/ann/-leading-dash",
        "/home/ann/line\nbreak\ttab",
        QByteArray("/home/ann/\xff" "\xfe" "-not-utf8"),
        "/home/ann/%41 percent#hash?q",
        "/home/ann/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt",
    };
    for (bool cut : {false, true}) {
        auto data = MakeFileListData(paths, cut);
        ASSERT_TRUE(data->hasFormat("text/uri-list"));
        ASSERT_TRUE(data->hasFormat("x-special/gnome-copied-files"));
        // Starting wasCut at the opposite value proves that LocalFilesOf really writes the flag.
        bool wasCut = !cut;
        EXPECT_EQ(LocalFilesOf(*data, &wasCut), paths);
        EXPECT_EQ(wasCut, cut);
        // Programs that read only text/uri-list get the same files.
        QMimeData only;
        only.setData("text/uri-list", data->data("text/uri-list"));
        // Reading only the URI list must still give back every path byte for byte, including the
        // non-UTF-8 one, so percent escapes carry raw bytes.
        EXPECT_EQ(LocalFilesOf(only), paths);
    }
    // The gnome list starts with the verb.
    EXPECT_TRUE(MakeFileListData({"/a"}, true)->data("x-special/gnome-copied-files").startsWith("cut\nfile:///a"));
    // Qt's own URL reading agrees with ours for a plain name.
    EXPECT_EQ(MakeFileListData({"/a b"})->urls().value(0).toLocalFile(), "/a b");
}

TEST(FileLists, ForeignListsAreReadCarefully) {
    struct Case {
        QByteArray uriList;
        QList<QByteArray> files;
    } cases[] = {
        {"file:///a\r\nfile:///b\r\n", {"/a", "/b"}},
        {"# comment\r\nfile://localhost/c%20d\n", {"/c d"}},
        {"https://example.invalid/x\r\nfile:///e\r\n", {"/e"}},
        {"file:///bad%00nul\r\nfile:///ok\r\n", {"/ok"}},
        {"file:///trailing%2", {"/trailing%2"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        QMimeData d;
        d.setData("text/uri-list", c.uriList);
        EXPECT_EQ(LocalFilesOf(d), c.files) << c.uriList.toStdString();
    }
}
