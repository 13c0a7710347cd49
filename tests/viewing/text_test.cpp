/*
 * Tests for the text-file helpers. They check how ClassifyText sets the line ending and whether a
 * text may be edited, how EncodeForSave writes line ends and UTF-8, and how LoadTextFile cuts
 * large files, picks a code page and reports errors. They also check FindForward's forward search,
 * which starts after the last match and never wraps.
 */
#include "fixtures.h"
#include "viewing/text_file.h"

#include <gtest/gtest.h>

using namespace zev;
using namespace zev::test;

TEST(TextFile, EditableOnlyWhenTheEditorKeepsTheBytes) {
    struct Case {
        QByteArray bytes;
        LineEnding ending;
        bool editable;
    };
    // Only None, Lf and CrLf texts that are valid UTF-8 with no NUL byte and no paragraph
    // separator are editable. Lone CR and mixed endings are not.
    const Case cases[] = {
        {"", LineEnding::None, true},
        {"no line end", LineEnding::None, true},
        {"a\nb\n", LineEnding::Lf, true},
        {"a\r\nb", LineEnding::CrLf, true},
        {"a\rb\r", LineEnding::Cr, false},
        {"a\nb\r\n", LineEnding::Mixed, false},
        {"a\r\nb\rc", LineEnding::Mixed, false},
        {QByteArray("a\0b\n", 4), LineEnding::Lf, false},
        {"caf\xE9\n", LineEnding::Lf, false},        // Latin-1, not UTF-8
        {"caf\xC3\xA9\n", LineEnding::Lf, true},     // UTF-8
        {"x\xE2\x80\xA9y", LineEnding::None, false}, // a paragraph separator
    };
    for (const Case& c : cases) {
        const TextFileKind kind = ClassifyText(c.bytes);
        EXPECT_EQ(kind.Ending, c.ending) << c.bytes.toHex().constData();
        EXPECT_EQ(kind.Editable(), c.editable) << c.bytes.toHex().constData();
    }
}

TEST(TextFile, SavesWithTheFilesOwnLineEnds) {
    EXPECT_EQ(EncodeForSave(QStringLiteral("a\nb"), LineEnding::Lf), QByteArray("a\nb"));
    // For CrLf each "\n" is written as "\r\n". Text is written as UTF-8, so é becomes C3 A9.
    EXPECT_EQ(EncodeForSave(QStringLiteral("a\nb\n"), LineEnding::CrLf), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(EncodeForSave(QStringLiteral("é"), LineEnding::None), QByteArray("\xC3\xA9"));
}

TEST(TextFile, LargeFilesShowTheirOpeningPartReadOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "line number " + QByteArray::number(i) + "\n";
    WriteFile(path, bytes);
    // With a limit of 1000 bytes, the load is cut at the last line end within the limit and marked
    // Partial, which makes it read-only.
    const TextLoad part = LoadTextFile(path, 1000);
    EXPECT_TRUE(part.Partial);
    EXPECT_FALSE(part.Editable());
    EXPECT_TRUE(part.Text.endsWith(u'\n')); // cut at a line end
    EXPECT_LE(part.ShownBytes, 1000);
    const TextLoad whole = LoadTextFile(path);
    EXPECT_FALSE(whole.Partial);
    EXPECT_TRUE(whole.Editable());
    // A missing file gives a non-empty Error instead of a failed call.
    EXPECT_FALSE(LoadTextFile(dir.filePath(QStringLiteral("none"))).Error.isEmpty());
}

// Text from before UTF-8 reads in the code pages of the code-page setting: Auto takes UTF-8 when
// the bytes are UTF-8 and the ANSI page otherwise; ANSI and ASCII take the page named.
TEST(TextFile, LegacyTextReadsInTheCodePagesOfTheSetting) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray bytes;
        int setting;
        TextDecoding decoding;
        QString text;
        int codePage;
    };
    const Case cases[] = {
        {"Cyrillic ANSI found by itself", "\xCF\xF0\xE8\xE2\xE5\xF2\n", 1251, TextDecoding::Auto,
         QString::fromUtf8("Привет\n"), 1251},
        {"Cyrillic DOS text", "\x8F\xE0\xA8\xA2\xA5\xE2", 1251, TextDecoding::Oem, QString::fromUtf8("Привет"), 866},
        {"pseudographics of DOS", "\xC9\xCD\xBB", 0, TextDecoding::Oem, QString::fromUtf8("╔═╗"), 437},
        {"Central European ANSI", "\x9A\xE8\xF8", 1250, TextDecoding::Ansi, QString::fromUtf8("ščř"), 1250},
        {"Central European DOS", "\xE7\x9F\xFD", 1250, TextDecoding::Oem, QString::fromUtf8("ščř"), 852},
        {"Western ANSI", "caf\xE9 \x80", 1252, TextDecoding::Auto, QString::fromUtf8("café €"), 1252},
        {"UTF-8 stays UTF-8", "caf\xC3\xA9", 1251, TextDecoding::Auto, QString::fromUtf8("café"), 0},
        {"UTF-8 read as ANSI on request", "\xC3\xA9", 1252, TextDecoding::Ansi, QString::fromUtf8("Ã©"), 1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("legacy.txt"));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        // The last two arguments are the decoding mode and the code-page setting. CodePage 0 in
        // the result means the text was read as UTF-8.
        const TextLoad load = LoadTextFile(path, 1 << 20, c.decoding, c.setting);
        EXPECT_EQ(load.Text, c.text);
        EXPECT_EQ(load.CodePage, c.codePage);
        // Saving writes UTF-8: only a text read as UTF-8 may be edited.
        EXPECT_EQ(load.Editable(), c.codePage == 0);
    }
}

TEST(TextFile, FindWalksForwardWithoutWrapping) {
    const QString text = QStringLiteral("One two\nthree ONE\none");
    qsizetype start = 0, length = 0;
    std::vector<qsizetype> found;
    for (;;) {
        // The last argument makes the search case-sensitive when true. Each search starts after
        // the previous match (start + length), so the matches are 0, 14 and 18 and the loop ends
        // at −1 with no wrap back to 0.
        const qsizetype at = FindForward(text, QStringLiteral("one"), start, length, false);
        if (at < 0)
            break;
        found.push_back(at);
        start = at;
        length = 3;
    }
    EXPECT_EQ(found, (std::vector<qsizetype>{0, 14, 18}));
    // Case-sensitive, only the lower-case "one" at 18 matches.
    EXPECT_EQ(FindForward(text, QStringLiteral("one"), 0, 0, true), 18);
    EXPECT_EQ(FindForward(text, QString(), 0, 0, false), -1);
    // A start past the end of the text gives −1.
    EXPECT_EQ(FindForward(text, QStringLiteral("one"), 100, 3, false), -1);
}
