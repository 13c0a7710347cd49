// Type-ahead matching and the path edit's reading of typed paths.

#include "panels/panel_loader.h"
#include "panels/type_ahead.h"
#include "panels/typed_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zev {
namespace {

// Builds a panel under "/x/" with one row per name in the given order, so the row numbers expected
// below are 1-based positions in the list; nothing but the name of each row is set.
FilePanel SideOf(const QStringList& names) {
    FilePanel side;
    side.Path = QStringLiteral("/x/");
    for (const QString& n : names) {
        Finfo row;
        row.Name = n;
        side.Rows.push_back(row);
    }
    return side;
}

// Expected rows are 1-based and 0 means no match. "n" gives row 2 ("notes.txt"), not 3, because
// the first matching row wins, while "ФИ" skips "Фото" and reaches "фильм.mkv" at row 5, so case
// folding works beyond Latin.
TEST(TypeAhead, FirstRowStartingWithTheTypedTextInAnyCase) {
    const FilePanel side = SideOf({"Music", "notes.txt", "Notebook", "Фото", "фильм.mkv", "ω.txt", "2024"});
    struct Case {
        const char* prefix;
        int row;
    } cases[] = {
        {"n", 2}, {"NOTEB", 3}, {"notes", 2}, {"ф", 4}, {"ФИ", 5},
        {"Ω", 6}, {"20", 7},    {"x", 0},     {"", 0},  {"musicx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeAheadRow(side, QString::fromUtf8(c.prefix)), c.row) << c.prefix;
    // The same rows under the drive-list path give 0, even for "M", which matches "Music" in a
    // folder.
    FilePanel drives = side;
    drives.Path = kDrivePath;
    EXPECT_EQ(TypeAheadRow(drives, "M"), 0);
}

// Type returns the row matching everything typed so far. A letter that matches nothing returns 0
// and is not kept, so "z" leaves "bro". Each Erase returns the row for the shorter text: "br"
// gives 3, "b" gives 2, and empty gives 0 and makes the state inactive.
TEST(TypeAhead, TypingKeepsOnlyLettersThatMatchAndBackspaceGoesBack) {
    const FilePanel side = SideOf({"alpha", "beta", "bravo", "brown"});
    TypeAhead t;
    EXPECT_EQ(t.Type(side, "b"), 2);
    EXPECT_EQ(t.Type(side, "r"), 3);
    EXPECT_EQ(t.Type(side, "o"), 4);
    EXPECT_EQ(t.Type(side, "z"), 0); // a slip: not kept
    EXPECT_EQ(t.Typed(), "bro");
    EXPECT_EQ(t.Erase(side), 3);
    EXPECT_EQ(t.Erase(side), 2);
    EXPECT_EQ(t.Erase(side), 0);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.Type(side, "q"), 0);
    EXPECT_FALSE(t.Active());
    // A letter outside the basic plane is erased whole.
    const FilePanel emoji = SideOf({"\xF0\x9F\x98\x80 smile"});
    // The emoji is two UTF-16 units in a QString; one Erase removes both units, leaving the typed
    // text empty.
    EXPECT_EQ(t.Type(emoji, QString::fromUtf8("\xF0\x9F\x98\x80")), 1);
    t.Erase(emoji);
    EXPECT_TRUE(t.Typed().isEmpty());
}

// The env lambda knows only DATA, so "$UNSET/z" becomes "/z". "~" expands only at the start,
// "$(...)" stays literal, and surrounding blanks are trimmed.
TEST(TypedPath, ExpandsHomeAndVariablesOnly) {
    const auto env = [](const QString& name) {
        return name == "DATA" ? QStringLiteral("/srv/data") : QString();
    };
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"~", "/home/ann"},
        {"~/Music", "/home/ann/Music"},
        {"$DATA/x", "/srv/data/x"},
        {"${DATA}y", "/srv/datay"},
        {"$UNSET/z", "/z"},
        {"a~b", "a~b"},
        {"$(rm -rf x)", "$(rm -rf x)"},
        {"  /t  ", "/t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandTypedPath(c.text, "/home/ann", env), QString::fromUtf8(c.want)) << c.text;
}

// Relative text resolves against the current folder, and "~" resolves to root. A file yields its
// folder plus SelectName. A .zip file is entered like a folder, and so are paths inside it that
// were never created. Missing or empty text gives Found false with an empty Folder.
TEST(TypedPath, FoldersFilesArchivesAndWhatIsNotThere) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
    QFile(root + "/a/file.txt").open(QIODevice::WriteOnly);
    QFile(root + "/a/pack.zip").open(QIODevice::WriteOnly);
    const auto env = [&](const QString& name) { return name == "ROOT" ? root : QString(); };
    struct Case {
        QString text;
        QString current;
        bool found;
        QString folder;
        QString select;
    } cases[] = {
        {root + "/a", "/", true, root + "/a/", ""},
        {"$ROOT/a/b/", "/", true, root + "/a/b/", ""},
        {"b", root + "/a/", true, root + "/a/b/", ""},
        {"../../a/./b/..", root + "/a/b/", true, root + "/a/", ""},
        {"~", "/", true, root + "/", ""},
        {root + "/a/file.txt", "/", true, root + "/a/", "file.txt"},
        {root + "/a/pack.zip", "/", true, root + "/a/pack.zip/", ""},
        {root + "/a/pack.zip/inner/dir", "/", true, root + "/a/pack.zip/inner/dir/", ""},
        {root + "/a/missing", "/", false, "", ""},
        {"", "/", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TypedPathTarget t = ResolveTypedPath(c.text, c.current, root, env);
        EXPECT_EQ(t.Found, c.found);
        EXPECT_EQ(t.Folder, c.folder);
        EXPECT_EQ(t.SelectName, c.select);
    }
    // Completion offers only subfolders, each ending in "/", so neither file.txt nor pack.zip
    // appears. A prefix matching no folder gives an empty list.
    EXPECT_EQ(CompleteTypedFolder(root + "/a/", "/"), QStringList{root + "/a/b/"});
    EXPECT_EQ(CompleteTypedFolder(root + "/", "/"), QStringList{root + "/a/"});
    EXPECT_TRUE(CompleteTypedFolder(root + "/a/x", "/").isEmpty());
}

} // namespace
} // namespace zev
