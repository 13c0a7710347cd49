/*
 * Tests the language-file layer: ParseLanguageText splitting raw bytes into entry lines, the
 * shipped English and Russian files matching the built-in tables, and LanguageStrings loading a
 * file from a Language folder with per-entry English fallback, load statuses, display names and
 * the rejection of names that leave the folder. Fixture tests write files into a temporary
 * Language folder before each load, and several load twice on one LanguageStrings to check what an
 * earlier load leaves behind.
 */
#include "settings/language.h"
#include "settings/language_extra.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace zev {
namespace {

// An empty result stands for a missing file as well as an empty one; callers assert non-empty, so
// either case fails there.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// ZEV_SOURCE_DIR has to expand to a string literal, since it is joined to the folder literal at
// compile time.
QString ShippedLanguageFile(const char* name) {
    return QStringLiteral(ZEV_SOURCE_DIR "/data/Language/") + QLatin1String(name);
}

TEST(ParseLanguageText, SplitsLinesAsTheFileFormatDefines) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"empty file", QByteArray(), {}},
        {"only a NUL", QByteArray("\0abc", 4), {}},
        {"no final line end", "a\nb", {"a", "b"}},
        {"final LF ends the last line", "a\n", {"a"}},
        {"two line ends give one empty entry", "a\n\n", {"a", ""}},
        {"a lone line end is one empty entry", "\n", {""}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"CR CR LF is two line ends", "a\r\r\nb", {"a", "", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"NUL in the middle ends the text", QByteArray("a\nb\0c\nd\n", 9), {"a", "b"}},
        {"empty lines kept", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"blanks kept", "  a \n\t\n \n", {"  a ", "\t", " "}},
        {"UTF-8", "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB\n", {QString::fromUtf8("Файл")}},
        {"invalid UTF-8",
         "a\xFF"
         "b",
         {QStringLiteral(u"a\uFFFDb")}},
        {"byte-order mark dropped",
         "\xEF\xBB\xBF"
         "File\nExit",
         {"File", "Exit"}},
    };
    for (const Case& c : cases) {
        // Tags any failure below with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseLanguageText(c.bytes), c.expected);
    }
}

TEST(ShippedLanguageFiles, HaveEveryEntryOnePerLine) {
    for (const char* name : {"English.ln", "Russian.ln"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = ReadBytes(ShippedLanguageFile(name));
        ASSERT_FALSE(bytes.isEmpty());
        // The classic entries and the extra ones, LF-terminated lines: what `wc -l` counts.
        EXPECT_EQ(bytes.count('\n'), kLastExtraEntry + 1);
        // With the count, a final LF proves that no unterminated last line holds an extra entry.
        EXPECT_TRUE(bytes.endsWith('\n'));
        // A CR alone also ends a line, so without this check the LF count could differ from the
        // parsed entries.
        EXPECT_FALSE(bytes.contains('\r'));

        const QStringList entries = ParseLanguageText(bytes);
        ASSERT_EQ(entries.size(), kLastExtraEntry + 1);
        for (int i = 0; i < entries.size(); ++i) {
            if (i >= kLanguageEntryCount && i < kFirstExtraEntry)
                continue; // free lines
            SCOPED_TRACE(i);
            // A replacement character would show bytes that are not valid UTF-8.
            EXPECT_FALSE(entries[i].contains(QChar::ReplacementCharacter));
            EXPECT_FALSE(entries[i].isEmpty());
        }
        // Texts that get something appended must end in a blank.
        for (int i : {2, 63, 64, 67})
            EXPECT_TRUE(entries[i].endsWith(QLatin1Char(' '))) << "entry " << i;

        // The same file saved with CR LF line ends reads the same.
        QByteArray crlf = bytes;
        // Every LF becomes CR LF, which must parse to the same list and not to extra empty
        // entries.
        crlf.replace("\n", "\r\n");
        EXPECT_EQ(ParseLanguageText(crlf), entries);
    }
}

TEST(ShippedLanguageFiles, BuiltInEnglishIsEnglishLn) {
    const QStringList file = ParseLanguageText(ReadBytes(ShippedLanguageFile("English.ln")));
    // The classic part of the file must equal the built-in English list; extra entries are
    // compared one by one, stopping at the file's end.
    EXPECT_EQ(BuiltInEnglish(), file.mid(0, kLanguageEntryCount));
    for (int i = kFirstExtraEntry; i <= kLastExtraEntry && i < file.size(); ++i)
        EXPECT_EQ(file.at(i), QString::fromUtf8(BuiltInExtraText(i))) << "entry " << i;
}

TEST(ShippedLanguageFiles, ExtraEntriesFallBackToEnglishWhenMissingOrEmpty) {
    QTemporaryDir dir;
    QFile f(QDir(dir.path()).filePath("Old.ln"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes;
    for (int i = 0; i < kFirstExtraEntry + 1; ++i) // the first extra entry empty, the rest missing
        bytes += i < kLanguageEntryCount ? "t" + QByteArray::number(i) + "\n" : QByteArray("\n");
    f.write(bytes);
    f.close();
    // The file holds "t<i>" for each classic entry and empty lines from kLanguageEntryCount
    // through kFirstExtraEntry.
    LanguageStrings lang;
    lang.LoadLanguage(dir.path(), "Old.ln");
    EXPECT_EQ(lang.LanguageText(3), "t3");
    // An empty extra entry falls back to English, whereas an empty classic line is a text of its
    // own, as ShortFileFallsBackToEnglishPerEntry shows.
    EXPECT_EQ(lang.LanguageText(kFirstExtraEntry), QString::fromUtf8(BuiltInExtraText(kFirstExtraEntry)));
    EXPECT_EQ(lang.LanguageText(kLastExtraEntry), QString::fromUtf8(BuiltInExtraText(kLastExtraEntry)));
    EXPECT_EQ(lang.LanguageText(kLanguageEntryCount), ""); // a free line stays free
}

TEST(ShippedLanguageFiles, EnglishMenuCaptionsAreTheDesignCaptions) {
    const QMap<QString, QString> design = {
        {"Email1", "Email... "},
        {"File1", "File"},
        {"Exit1", "Exit"},
        {"View1", "View..."},
        {"Options", "Options"},
        {"Compression1", "Compression..."},
        {"Deompression1", "Decompression..."},
        {"Copyfiletoclipboard1", "Copy file to clipboard"},
        {"Copy1", "Copy path to clipboard"},
        {"Configuration1", "Configuration"},
        {"Help1", "Help"},
        {"About1", "About..."},
        {"Font1", "Font"},
        {"Mark1", "Mark"},
        {"Selectgroup1", "Select group..."},
        {"Unselectgroup1", "Unselect group..."},
        {"Selectgroup2", "Select All"},
        {"UnselectAll1", "Unselect All"},
        {"UnselectAllselection1", "Unselect All selection"},
        {"Invertselection1", "Invert selection"},
        {"ommand", "Command"},
        {"opy1", "Copy"},
        {"Move11", "Move"},
        {"Makedir1", "Make dir"},
        {"Delete1", "Delete"},
        {"Deletef1", "Delete f"},
    };
    QStringList seen;
    // Each caption's object name must be in the design map with the same English text. An object
    // may appear more than once in the list, so duplicates are dropped before checking that every
    // design entry was seen.
    for (const MenuCaption& m : MenuCaptionEntries()) {
        const QString object = QLatin1String(m.objectName);
        SCOPED_TRACE(object.toStdString());
        ASSERT_TRUE(design.contains(object));
        EXPECT_EQ(BuiltInEnglish().at(m.entry), design.value(object));
        seen.append(object);
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), design.size());
}

class LanguageStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        folder_ = tmp_.filePath(QStringLiteral("Language"));
        ASSERT_TRUE(QDir().mkpath(folder_));
    }

    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(folder_).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A complete file whose entry i reads "t<i>", with CR LF line ends.
    static QByteArray NumberedFile() {
        // Every line ends in CR LF, so each fixture load also goes through that line-end path.
        QByteArray bytes;
        for (int i = 0; i < kLanguageEntryCount; ++i)
            bytes += "t" + QByteArray::number(i) + "\r\n";
        return bytes;
    }

    // Hints are a slice of the entry list; CompleteFileGivesItsEntriesAndHints reads them as
    // entries 30 to 42.
    static QStringList BuiltInHints() { return BuiltInEnglish().mid(kFirstHintEntry, kHintCount); }

    QTemporaryDir tmp_;
    QString folder_;
    LanguageStrings lang_;
};

TEST_F(LanguageStringsTest, CompleteFileGivesItsEntriesAndHints) {
    Write("Test.ln", NumberedFile());
    const LanguageLoadResult r = lang_.LoadLanguage(folder_, "Test.ln");
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.Describe().isEmpty());
    // Counts the file's own entries, here all of t0 to t165.
    EXPECT_EQ(r.fileEntryCount, kLanguageEntryCount);
    EXPECT_TRUE(lang_.AppliesCaptions());
    EXPECT_EQ(lang_.LanguageText(0), "t0");
    EXPECT_EQ(lang_.LanguageText(104), "t104");
    EXPECT_EQ(lang_.LanguageText(entry::Yes), "t151");
    EXPECT_EQ(lang_.LanguageText(kLanguageEntryCount - 1), "t165");
    // Indices past the list and negative ones give an empty string instead of failing.
    EXPECT_EQ(lang_.LanguageText(kLanguageEntryCount), "");
    EXPECT_EQ(lang_.LanguageText(-1), "");
    ASSERT_EQ(lang_.HintTexts().size(), kHintCount);
    EXPECT_EQ(lang_.HintTexts().first(), "t30");
    EXPECT_EQ(lang_.HintTexts().last(), "t42");
}

TEST_F(LanguageStringsTest, ShortFileFallsBackToEnglishPerEntry) {
    // Line 2 is present but empty: an empty entry is a text of its own.
    Write("Short.ln", "Datei\nBeenden\n\n");
    const LanguageLoadResult r = lang_.LoadLanguage(folder_, "Short.ln");
    EXPECT_EQ(r.status, LanguageLoadStatus::Short);
    // Three entries, because the blank third line counts.
    EXPECT_EQ(r.fileEntryCount, 3);
    EXPECT_FALSE(r.Describe().isEmpty());
    EXPECT_TRUE(lang_.AppliesCaptions());
    EXPECT_EQ(lang_.LanguageText(0), "Datei");
    EXPECT_EQ(lang_.LanguageText(2), "");
    // Entries beyond the file take the built-in English text one by one, and a Short load still
    // applies captions.
    EXPECT_EQ(lang_.LanguageText(3), BuiltInEnglish().at(3));
    EXPECT_EQ(lang_.LanguageText(26), "ZEV Vedovarov");
    // A file made before the later entries existed gets their English words.
    EXPECT_EQ(lang_.LanguageText(entry::Yes), "Yes");
    EXPECT_EQ(lang_.LanguageText(entry::LabelBack), "back");
    // A three-line file holds none of the hint entries, so every hint comes from the built-in
    // list.
    EXPECT_EQ(lang_.HintTexts(), BuiltInHints());
}

TEST_F(LanguageStringsTest, ListShowsTheNameALanguageGivesItself) {
    Write("Test.ln", NumberedFile());
    Write("Short.ln", "Datei\n");
    struct Case {
        const char* file;
        QString shown;
    } const cases[] = {
        {"Test.ln", QStringLiteral("t150")},
        {"Short.ln", QStringLiteral("Short.ln")},   // no name entry: the file name
        {"Missing.ln", QStringLiteral("Missing.ln")},
        {"../Test.ln", QStringLiteral("../Test.ln")}, // never read outside the folder
    };
    // Test.ln shows its entry 150, while a file without that entry, a missing file and a name with
    // ".." all show the name as given.
    for (const Case& c : cases)
        EXPECT_EQ(LanguageDisplayName(folder_, QString::fromLatin1(c.file)), c.shown) << c.file;
    EXPECT_EQ(LanguageDisplayName(QStringLiteral(ZEV_SOURCE_DIR "/data/Language"), QStringLiteral("Russian.ln")),
              QString::fromUtf8("Русский"));
}

TEST_F(LanguageStringsTest, EmptyFileKeepsCaptionsAndHints) {
    Write("Test.ln", NumberedFile());
    Write("Empty.ln", "");
    lang_.LoadLanguage(folder_, "Test.ln");

    const LanguageLoadResult r = lang_.LoadLanguage(folder_, "Empty.ln");
    EXPECT_EQ(r.status, LanguageLoadStatus::Empty);
    // An empty file loads no entries and turns caption updates off.
    EXPECT_FALSE(lang_.AppliesCaptions());
    EXPECT_EQ(lang_.HintTexts().first(), "t30"); // the previous language's hints stay
    EXPECT_EQ(lang_.FileEntryCount(), 0);
    // Text lookups still fall back to the built-in English.
    EXPECT_EQ(lang_.LanguageText(26), "ZEV Vedovarov");

    // As the first load there are no hints to keep.
    LanguageStrings fresh;
    fresh.LoadLanguage(folder_, "Empty.ln");
    EXPECT_TRUE(fresh.HintTexts().isEmpty());
    EXPECT_FALSE(fresh.AppliesCaptions());
}

TEST_F(LanguageStringsTest, MissingFileFallsBackToEnglish) {
    // Without English.ln in the folder: the built-in list.
    LanguageLoadResult r = lang_.LoadLanguage(folder_, "German.ln");
    EXPECT_EQ(r.status, LanguageLoadStatus::Missing);
    // usedFile stays empty when the built-in list is used instead of any file.
    EXPECT_TRUE(r.usedFile.isEmpty());
    EXPECT_FALSE(r.Describe().isEmpty());
    EXPECT_TRUE(lang_.AppliesCaptions());
    EXPECT_EQ(lang_.LanguageText(0), "File");
    EXPECT_EQ(lang_.HintTexts(), BuiltInHints());

    // With the folder's English.ln: that file.
    Write("English.ln", "Custom File\n");
    r = lang_.LoadLanguage(folder_, "German.ln");
    EXPECT_EQ(r.status, LanguageLoadStatus::Missing);
    // A missing file falls back to the folder's English.ln when it exists, and entries beyond that
    // one-line file come from the built-in list.
    EXPECT_EQ(r.usedFile, QDir(folder_).filePath("English.ln"));
    EXPECT_EQ(lang_.LanguageText(0), "Custom File");
    EXPECT_EQ(lang_.LanguageText(1), "Exit");
}

TEST_F(LanguageStringsTest, EntriesThatAreNotRegularFilesCountAsMissing) {
    ASSERT_TRUE(QDir(folder_).mkdir("Folder.ln"));
    // Opening a FIFO for reading would block start-up until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(folder_).filePath("Fifo.ln")).constData(), 0600), 0);
    for (const char* name : {"Folder.ln", "Fifo.ln"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lang_.LoadLanguage(folder_, name).status, LanguageLoadStatus::Missing);
        // After each refused load, entry 1 still reads the built-in "Exit".
        EXPECT_EQ(lang_.LanguageText(1), "Exit");
    }
}

TEST_F(LanguageStringsTest, NamesOutsideTheLanguageFolderAreRejected) {
    // A file beside the Language folder that a crafted setting could reach.
    QFile outside(tmp_.filePath("Evil.ln"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("EVIL\n");
    outside.close();
    Write("English.ln", NumberedFile());

    for (const QString& name :
         {QStringLiteral("../Evil.ln"), tmp_.filePath("Evil.ln"), QStringLiteral("sub/Russian.ln"),
          QStringLiteral(".."), QStringLiteral("."), QString(), QStringLiteral("Eng\0lish.ln")}) {
        SCOPED_TRACE(name.toStdString());
        // Names with a path separator, an absolute path, ".", "..", the empty name and a name
        // holding a NUL are all refused.
        EXPECT_FALSE(IsPlainLanguageFileName(name));
        const LanguageLoadResult r = lang_.LoadLanguage(folder_, name);
        EXPECT_EQ(r.status, LanguageLoadStatus::RejectedName);
        EXPECT_FALSE(r.Describe().isEmpty());
        // English.ln of the Language folder is used instead.
        EXPECT_EQ(r.usedFile, QDir(folder_).filePath("English.ln"));
        EXPECT_EQ(lang_.LanguageText(0), "t0");
    }
    // Only whole names are judged: dots that begin a longer name are allowed.
    EXPECT_TRUE(IsPlainLanguageFileName("..Russian.ln"));
}

} // namespace
} // namespace zev
