#include "panels/file_mask.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zev;

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

TEST(FileMask, MatchesByTheRules) {
    const MaskCase cases[] = {
        {"*", "", true},
        {"*", "anything.txt", true},
        {"*.txt", "readme.txt", true},
        {"*.TXT", "readme.txt", true},      // ASCII letters ignore case
        {"*.txt", "readme.txt.bak", false}, // the whole name must match
        {"*.txt;*.doc", "readme.txt", false},
        {"*.txt;*.doc", "a.txt;b.doc", true}, // no list separator
        {"a*", "archive", true},
        {"?", "", false},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b*c*", "xaxbxcx", true},
        {"*a*b*c*", "xaxcxbx", false},
        {"*.*", "noext", false},
        {"[abc]*", "beta", true},
        {"[abc]*", "delta", false},
        {"[a-c]x", "Bx", true}, // sets fold ASCII case too
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "bx", false},
        {"[*?]", "*", true},
        {"[*?]", "a", false},
        {"x[0-9][0-9]", "x42", true},
        {"x[0-9][0-9]", "x4a", false},
        {"ä*", "Äpfel", false}, // letters beyond ASCII compare exactly
        {"ä*", "äpfel", true},
        {"??.txt", "日本.txt", true}, // one character is one code point
        {"*日本*", "the 日本 file", true},
    };
    for (const MaskCase& c : cases) {
        QString error;
        const auto mask = FileMask::Compile(QString::fromUtf8(c.mask), &error);
        ASSERT_TRUE(mask) << c.mask << ": " << error.toStdString();
        EXPECT_EQ(mask->Matches(QString::fromUtf8(c.name)), c.matches) << c.mask << " vs " << c.name;
    }
}

TEST(FileMask, MalformedSetsAreInvalidWithTheirPosition) {
    const struct {
        const char* mask;
        const char* error;
    } cases[] = {
        {"[abc", "'[abc' is an invalid mask at (5)"},
        {"*.[!", "'*.[!' is an invalid mask at (5)"},
        {"[a-]", "'[a-]' is an invalid mask at (4)"},
        {"x[a-", "'x[a-' is an invalid mask at (5)"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(FileMask::Compile(QString::fromUtf8(c.mask), &error)) << c.mask;
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

TEST(FileMask, ManyStarsDoNotBlowUp) {
    const auto mask = FileMask::Compile(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*b"));
    ASSERT_TRUE(mask);
    EXPECT_FALSE(mask->Matches(QString(2000, u'a')));
}

TEST(CommaText, RoundTripsItemsThatNeedQuotes) {
    const QStringList items{"*.txt", "my file*", "a,b", "say \"hi\"", ""};
    const QString text = ToCommaText(items);
    EXPECT_EQ(text, QStringLiteral("*.txt,\"my file*\",\"a,b\",\"say \"\"hi\"\"\","));
    EXPECT_EQ(FromCommaText(text), items);
}

TEST(MaskHistory, TypedPickedAndRepeatedMasks) {
    // A typed mask goes in front as a quoted item, glued to the old text.
    QString h = UpdateMaskHistory(QStringLiteral("*.txt"), QStringLiteral("*.bmp"), -1);
    EXPECT_EQ(h, QStringLiteral("\"*.bmp\"*.txt"));
    EXPECT_EQ(FromCommaText(h), (QStringList{"*.bmp", "*.txt"}));
    // The first item again: no change.
    EXPECT_EQ(UpdateMaskHistory(h, QStringLiteral("*.bmp"), 0), h);
    // A picked later item moves to the front.
    h = UpdateMaskHistory(h, QStringLiteral("*.txt"), 1);
    EXPECT_EQ(h, QStringLiteral("*.txt,*.bmp"));
    // Typed text equal to a later item is added again.
    h = UpdateMaskHistory(h, QStringLiteral("*.bmp"), -1);
    EXPECT_EQ(FromCommaText(h), (QStringList{"*.bmp", "*.txt", "*.bmp"}));
    // An empty history takes the first mask.
    EXPECT_EQ(FromCommaText(UpdateMaskHistory(QString(), QStringLiteral("a b"), -1)), QStringList{"a b"});
}
