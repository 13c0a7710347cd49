/*
 * Tests the drop decisions as plain functions, with no widgets: which effect the Ctrl and Shift
 * keys pick from the actions the source allows, which heights refuse a drop, which half of the
 * width picks a side, and which folder a panel row names as the drop target, including archive
 * paths and raw name bytes.
 */
#include "panels/drop_rules.h"
#include "platform/native_path.h"

#include <gtest/gtest.h>

using namespace zev;

TEST(DropRules, EffectTable) {
    using E = DropEffect;
    struct Case {
        bool ctrl, shift, copy, move;
        E effect;
    } cases[] = {
        {false, false, true, true, E::Move},  // default: move when allowed
        {false, false, true, false, E::Copy}, // else copy
        {false, false, false, false, E::None},
        {true, false, true, true, E::Copy},   // Ctrl copies
        {true, false, false, true, E::Move},  // ... unless not allowed: the default
        {false, true, true, true, E::Move},   // Shift moves
        {false, true, true, false, E::Copy},
        {true, true, true, true, E::Copy},    // Ctrl wins over Shift
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropEffectFor(c.ctrl, c.shift, c.copy, c.move), c.effect)
            << c.ctrl << c.shift << c.copy << c.move;
}

TEST(DropRules, BandsAndSides) {
    // At height 600 the top 50 pixels refuse drops: 49 is inside the band and 50 is not.
    EXPECT_TRUE(InNoDropBand(0, 600, false));
    EXPECT_TRUE(InNoDropBand(49, 600, false));
    EXPECT_FALSE(InNoDropBand(50, 600, false));
    EXPECT_FALSE(InNoDropBand(599, 600, false));   // no strip without a selection
    // With a selection, a strip of 117 pixels at the bottom refuses drops too: 483 is inside it
    // and 482 is not.
    EXPECT_TRUE(InNoDropBand(600 - 117, 600, true)); // the strip
    EXPECT_FALSE(InNoDropBand(600 - 118, 600, true));
    EXPECT_EQ(DropSideAt(0, 1000), 1);
    EXPECT_EQ(DropSideAt(499, 1000), 1);
    // The split falls at half the width: with 1000, x up to 499 is side 1 and 500 is side 2.
    EXPECT_EQ(DropSideAt(500, 1000), 2);
}

TEST(DropRules, Targets) {
    FilePanel side;
    side.Path = "/home/ann/";
    Finfo dir;
    dir.Name = "pics";
    dir.IsDirectory = 1;
    Finfo file;
    file.Name = "a.txt";
    side.Rows = {dir, file};
    Myf dirItem;
    dirItem.Name = "pics";
    dirItem.Attr = kAttrDirectory;
    Myf fileItem;
    fileItem.Name = "a.txt";
    side.Names.Insert(dirItem); // directories sort first: row 1
    side.Names.Insert(fileItem);
    // Row numbers count from 1 into the sorted names, so row 1 is the folder and row 2 the file;
    // row 0 stands for the panel's own folder.
    auto t = DropTargetFor(side, 1);
    EXPECT_TRUE(t.Accepted);
    EXPECT_EQ(t.Folder, "/home/ann/pics/");
    EXPECT_FALSE(DropTargetFor(side, 2).Accepted); // a file row
    t = DropTargetFor(side, 0);
    EXPECT_TRUE(t.Accepted);
    EXPECT_EQ(t.Folder, "/home/ann/");
    // A folder whose name is not UTF-8 keeps its bytes in the target.
    Myf odd;
    // The shown name differs from the bytes on disk, so the target must be built from RawName for
    // the native path to match the real folder.
    odd.Name = QString::fromUtf8("caf\xef\xbf\xbd");
    odd.RawName = QByteArray("caf\xe9");
    odd.Attr = kAttrDirectory;
    FilePanel oddSide;
    oddSide.Path = "/home/ann/";
    oddSide.Names.Insert(odd);
    Finfo oddRow;
    oddRow.Name = odd.Name;
    oddRow.IsDirectory = 1;
    oddSide.Rows = {oddRow};
    EXPECT_EQ(NativePath(DropTargetFor(oddSide, 1).Folder), QByteArray("/home/ann/caf\xe9/"));
    side.ArchiveMode = 2;
    side.Path = "/home/ann/a.zip/sub/";
    // With ArchiveMode 2 and a path inside a zip, the drop is still accepted but marked as going
    // into an archive.
    t = DropTargetFor(side, 0);
    EXPECT_TRUE(t.Accepted && t.Archive);
    side.Path = kDrivePath;
    EXPECT_FALSE(DropTargetFor(side, 0).Accepted);
}
