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
    const TextLoad part = LoadTextFile(path, 1000);
    EXPECT_TRUE(part.Partial);
    EXPECT_FALSE(part.Editable());
    EXPECT_TRUE(part.Text.endsWith(u'\n')); // cut at a line end
    EXPECT_LE(part.ShownBytes, 1000);
    const TextLoad whole = LoadTextFile(path);
    EXPECT_FALSE(whole.Partial);
    EXPECT_TRUE(whole.Editable());
    EXPECT_FALSE(LoadTextFile(dir.filePath(QStringLiteral("none"))).Error.isEmpty());
}

TEST(TextFile, FindWalksForwardWithoutWrapping) {
    const QString text = QStringLiteral("One two\nthree ONE\none");
    qsizetype start = 0, length = 0;
    std::vector<qsizetype> found;
    for (;;) {
        const qsizetype at = FindForward(text, QStringLiteral("one"), start, length, false);
        if (at < 0)
            break;
        found.push_back(at);
        start = at;
        length = 3;
    }
    EXPECT_EQ(found, (std::vector<qsizetype>{0, 14, 18}));
    EXPECT_EQ(FindForward(text, QStringLiteral("one"), 0, 0, true), 18);
    EXPECT_EQ(FindForward(text, QString(), 0, 0, false), -1);
    EXPECT_EQ(FindForward(text, QStringLiteral("one"), 100, 3, false), -1);
}
