/*
 * Exercises the selection helpers on a two-sided PanelsState: Show fills a side's rows, and the
 * tests then select, toggle, invert and group rows and read back both the stored selection, as
 * folder plus name in stored order, and each row's Selected flag. Selection entries keep the
 * folder they were made in, so marks outlive a side moving to another path until they are
 * unselected.
 */
#include "panels/selection.h"

#include <gtest/gtest.h>

using namespace zev;

namespace {

// Two sides: side 1 at /a/ with the given rows, side 2 at /b/ with x.txt.
struct SelectionFixture : ::testing::Test {
    PanelsState p;
    void SetUp() override {
        Show(1, QStringLiteral("/a/"), {"archive", "b.txt", "c.doc", "readme.txt"});
        Show(2, QStringLiteral("/b/"), {"x.txt"});
    }
    void Show(int side, const QString& path, const QStringList& names) {
        FilePanel& s = p.Side(side);
        s.Path = path;
        s.Rows.clear();
        for (const QString& n : names) {
            Finfo r;
            r.Name = n;
            // Only "archive" is a folder, which lets GroupsByMask show that masks match folders as
            // well.
            r.IsDirectory = n == u"archive";
            s.Rows.push_back(r);
        }
        MarkBothSides(p);
    }
    QStringList Names() const {
        QStringList out;
        for (const Sinfo& e : p.Selection)
            out << e.Dir + e.Name;
        return out;
    }
    // The compile result is dereferenced unchecked, so every mask passed here must be valid.
    static FileMask Mask(const char* m) { return *FileMask::Compile(QString::fromUtf8(m)); }
};

} // namespace

TEST_F(SelectionFixture, SelectAllTwiceAddsNothingMore) {
    SelectAllRows(p, 1);
    SelectAllRows(p, 1);
    EXPECT_EQ(Names(), (QStringList{"/a/archive", "/a/b.txt", "/a/c.doc", "/a/readme.txt"}));
    for (const Finfo& r : p.Side(1).Rows)
        EXPECT_EQ(r.Selected, 1);
    EXPECT_EQ(p.Side(2).Rows[0].Selected, 0);
}

TEST_F(SelectionFixture, InvertKeepsOrderAndReleasesTextures) {
    ToggleRow(p, 1, 1); // b.txt
    // The texture number is set by hand so the test can see it handed to ReleasedTextures when
    // inversion drops the entry.
    p.Selection[0].Texture = 77;
    InvertSelection(p, 1);
    EXPECT_EQ(Names(), (QStringList{"/a/archive", "/a/c.doc", "/a/readme.txt"}));
    EXPECT_EQ(p.ReleasedTextures, std::vector<unsigned>{77});
    EXPECT_EQ(p.Side(1).Rows[1].Selected, 0);
}

TEST_F(SelectionFixture, GroupsByMask) {
    SelectGroup(p, 1, Mask("*.TXT"));
    EXPECT_EQ(Names(), (QStringList{"/a/b.txt", "/a/readme.txt"}));
    SelectGroup(p, 1, Mask("a*")); // folders match like files
    EXPECT_EQ(Names().last(), QStringLiteral("/a/archive"));
    // The semicolon is no list separator, so this mask matches no row and the three entries stay.
    SelectGroup(p, 1, Mask("*.txt;*.doc"));
    EXPECT_EQ(Names().size(), 3);
    UnselectGroup(p, 1, Mask("r*"));
    EXPECT_EQ(Names(), (QStringList{"/a/b.txt", "/a/archive"}));
}

TEST_F(SelectionFixture, UnselectAllKeepsOtherFoldersUntilEverythingGoes) {
    SelectAllRows(p, 2);
    SelectGroup(p, 1, Mask("*.txt"));
    Show(1, QStringLiteral("/c/"), {"b.txt"}); // the side moves on; its marks stay in /a/
    UnselectAll(p, 1);
    // The /c/ b.txt row was never marked and the /a/ marks stay, so all three entries remain.
    EXPECT_EQ(Names().size(), 3);
    UnselectAll(p, 2);
    EXPECT_EQ(Names(), (QStringList{"/a/b.txt", "/a/readme.txt"}));
    UnselectAllSelection(p);
    EXPECT_TRUE(p.Selection.empty());
}

TEST_F(SelectionFixture, ToggleRemovesDuplicatesAndIgnoresTheDriveList) {
    SelectRow(p, 1, 0);
    // Selecting the same row twice leaves two entries; one toggle must remove both.
    SelectRow(p, 1, 0); // a duplicate made elsewhere
    ToggleRow(p, 1, 0);
    EXPECT_TRUE(p.Selection.empty());
    p.Side(1).Path = kDrivePath;
    ToggleRow(p, 1, 0);
    EXPECT_TRUE(p.Selection.empty());
}
