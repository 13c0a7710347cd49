#include "panels/name_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zev {
namespace {

class KeysTest : public ::testing::Test {
protected:
    // A fixed, real collation: the machine's own locale may be "C" (plain code-point order).
    void SetUp() override { SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { SetKeyLocale(QLocale()); }
};

TEST_F(KeysTest, KeyRule) {
    struct Case {
        QString name;
        bool directory;
        QString key;
    };
    const Case cases[] = {
        {"report.doc", false, "ßßß.doc.report"},
        {"a.b.txt", false, "ßßß.txt.a.b"},
        {"README", false, "ßßß.README"},
        {".htaccess", false, "ßßß.htaccess."},
        {"archive.tar.gz", false, "ßßß.gz.archive.tar"},
        {"trailing.", false, "ßßß..trailing"},
        {"Zeta", true, "Zeta"},
        {"dir.with.dots", true, "dir.with.dots"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeNameKey(c.name, c.directory), c.key) << c.name.toStdString();
        EXPECT_EQ(IsFileKey(c.key), !c.directory);
    }
}

TEST_F(KeysTest, DirectoriesFirstThenFilesByExtensionThenName) {
    struct Entry {
        QString name;
        bool directory;
    };
    // The expected order. "Windows" and "ssssss" would sort after "ßßß..." file keys under a
    // collation that reads ß as ss; directories still come first.
    const std::vector<Entry> expected = {
        {"alpha", true},      {"ssssss", true}, {"Windows", true},    {"zeta", true},    {"Zeta", true},
        {"trailing.", false}, {"a.doc", false}, {".htaccess", false}, {"README", false}, {"Ä.txt", false},
        {"a.b.txt", false},   {"b.txt", false}, {"B.txt", false},     {"c.TXT", false},
    };
    std::vector<Entry> shuffled = expected;
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);

    NameList bulk;
    NameList oneByOne;
    for (const Entry& e : shuffled) {
        Myf item;
        item.Name = e.name;
        item.Attr = e.directory ? kAttrDirectory : 0;
        bulk.AppendUnsorted(NameKey(MakeNameKey(e.name, e.directory)), item);
        EXPECT_GE(oneByOne.Insert(item), 0);
    }
    bulk.SortAndDeduplicate();
    ASSERT_EQ(bulk.size(), int(expected.size()));
    ASSERT_EQ(oneByOne.size(), int(expected.size()));
    for (int i = 0; i < bulk.size(); ++i) {
        EXPECT_EQ(bulk.Item(i).Name, expected[size_t(i)].name) << "position " << i;
        EXPECT_EQ(oneByOne.Item(i).Name, expected[size_t(i)].name) << "position " << i;
        bool found = false;
        EXPECT_EQ(bulk.Find(bulk.Key(i), &found), i);
        EXPECT_TRUE(found);
    }
}

TEST_F(KeysTest, DuplicatesAreIgnoredButLookAlikesAreNot) {
    NameList names;
    Myf item;
    item.Name = "b.txt";
    EXPECT_GE(names.Insert(item), 0);
    EXPECT_EQ(names.Insert(item), -1);
    // Canonically equivalent spellings are two different files on Linux.
    Myf composed;
    composed.Name = QString::fromUtf8("\xC3\xA9.txt"); // é
    Myf decomposed;
    decomposed.Name = QString::fromUtf8("e\xCC\x81.txt"); // e + combining acute
    EXPECT_GE(names.Insert(composed), 0);
    EXPECT_GE(names.Insert(decomposed), 0);
    // Names that are not UTF-8 show the same text but are different files.
    Myf bad1;
    bad1.Name = QString::fromUtf8("x\xFF.txt");
    bad1.RawName = "x\xFF.txt";
    Myf bad2 = bad1;
    bad2.RawName = "x\xFE.txt";
    EXPECT_GE(names.Insert(bad1), 0);
    EXPECT_GE(names.Insert(bad2), 0);
    EXPECT_EQ(names.Insert(bad2), -1);
    EXPECT_EQ(names.size(), 5);

    // Find reports the insertion place for a missing key.
    bool found = true;
    const int at = names.Find(MakeNameKey("a.txt", false), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(names.Find(QStringLiteral("dir"), &found), 0); // directories before every file
    EXPECT_FALSE(found);
}

} // namespace
} // namespace zev
