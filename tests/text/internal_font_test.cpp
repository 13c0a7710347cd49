/*
 * Checks how a family name and a code page pick a bundled font file and a display name. Code pages
 * 1250 and 1251 get their own file suffixes, and every other page falls back to the Latin 1 file.
 * Also checks how the font dialog's index maps to a code page and back.
 */
#include "text/internal_font.h"

#include "platform/data_folders.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zev {
namespace {

TEST(InternalFont, FileNameAndNameFollowTheCodePage) {
    struct Case {
        int codePage;
        const char* file;
        const char* name;
    };
    // Code pages 0 and 65001 have no file of their own and take the Latin 1 file and name.
    const Case cases[] = {
        {1250, "/fonts/Arial_EE.ttf", "Eastern European"},
        {1251, "/fonts/Arial_rus.ttf", "Cyrillic"},
        {1252, "/fonts/Arial_WE.ttf", "Latin 1 (US, Western Europe)"},
        {0, "/fonts/Arial_WE.ttf", "Latin 1 (US, Western Europe)"},
        {65001, "/fonts/Arial_WE.ttf", "Latin 1 (US, Western Europe)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(InternalFontFileName(QStringLiteral("Arial"), c.codePage, QStringLiteral("/fonts/")),
                  QString::fromUtf8(c.file));
        EXPECT_EQ(CodePageName(c.codePage), QString::fromUtf8(c.name));
    }
}

TEST(InternalFont, DialogIndexMapsToCodePage) {
    // Index 3 and the out-of-range -1 both give 1252.
    const std::pair<int, int> cases[] = {{0, 1250}, {1, 1252}, {2, 1251}, {3, 1252}, {-1, 1252}};
    for (const auto& [index, codePage] : cases)
        EXPECT_EQ(CodePageOfIndex(index), codePage) << index;
    // IndexOfCodePage must invert CodePageOfIndex for the three supported pages.
    for (const int codePage : {1250, 1251, 1252})
        EXPECT_EQ(CodePageOfIndex(IndexOfCodePage(codePage)), codePage);
}

TEST(InternalFont, DefaultFolderIsTheBundledFontFolder) {
    const QString file = InternalFontFileName(QStringLiteral("Arial"), 1251);
    EXPECT_EQ(file, DataFolder(QStringLiteral("Font")) + QStringLiteral("Arial_rus.ttf"));
    // The bundled file must actually exist on disk.
    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
}

TEST(InternalFont, LowerCaseNameOfTheFontDialogFindsTheFile) {
    // The font dialog returns "arial"; the file on disk is Arial_rus.ttf.
    const QString file = InternalFontFileName(QStringLiteral("arial"), 1251);
    EXPECT_EQ(file, DataFolder(QStringLiteral("Font")) + QStringLiteral("Arial_rus.ttf"));
    // An unknown family still gets a path built the same way. Nothing checks that the file exists.
    EXPECT_EQ(InternalFontFileName(QStringLiteral("nosuch"), 1251),
              DataFolder(QStringLiteral("Font")) + QStringLiteral("nosuch_rus.ttf"));
}

} // namespace
} // namespace zev
