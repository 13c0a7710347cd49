/*
 * Tests for SettingsStore's INI reading and writing, its range and name checks, first-start
 * detection and setup, and the free helpers FitWindowToScreen, CodePageForLocale, FindWinRar and
 * FindIrfanView. The SettingsStoreTest fixture gives each test a fresh temporary folder and a
 * settings path inside a subfolder that does not exist yet. WriteIni plants exact bytes there,
 * ReadIni reads them back, and LoadWith runs Load with an installed-font check backed by a set.
 * Most tests fill an AppSettings with caller or designed values first, then check which ones Load
 * overwrites or keeps.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <limits>

namespace zev {
namespace {

// Each test gets its own QTemporaryDir, which is removed when the fixture is destroyed, so no test
// sees another test's file.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // The folder does not exist yet, as on a first start.
        path_ = tmp_.filePath(QStringLiteral("Pelmora/ZEV.ini"));
    }

    // Creates the parent folder first because SetUp leaves it missing. The QFile closes when the
    // function returns, so the bytes are on disk before any Load.
    void WriteIni(const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path_).absolutePath()));
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Gives an empty array when the file cannot be opened, so the later contains() checks fail
    // instead of crashing.
    QByteArray ReadIni() const {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The predicate captures the set by reference and is only used during this Load call. An empty
    // set means no font counts as installed. Load's return value is ignored here.
    AppSettings LoadWith(const QSet<QString>& installedFonts) const {
        AppSettings s;
        SettingsStore(path_).Load(s, [&](const QString& name) { return installedFonts.contains(name); });
        return s;
    }

    QTemporaryDir tmp_;
    QString path_;
};

// Every value differs from its default; the texts carry what an INI file
// treats specially (commas, quotes, ";", "=", "#", a leading "@", edge blanks).
AppSettings ChangedSettings() {
    AppSettings s;
    s.formTop = -7;
    s.formLeft = 33;
    s.formHeight = 611;
    s.formWidth = 902;
    s.leftDir = QStringLiteral("/home/ann/a, b; c=d #e/");
    s.rightDir = QString::fromUtf8("/media/ann/Фото \"2024\"/");
    s.sortOne = QStringLiteral("-size");
    s.sortTwo = QStringLiteral("name");
    s.remoteHosts = QStringLiteral("sftp://ann@nas:2222/ sftp://build.example/");
    s.codepage = 1251;
    s.sizeInternalFont = 11;
    s.compressionType = 2;
    s.decompressionType = true;
    s.skinName = QStringLiteral("@Variant(dark)");
    s.shablonFileSelect = QStringLiteral("\"*.txt\",*.doc,\" a \"");
    s.internalFont = QStringLiteral("Liberation Sans");
    s.hints = false;
    s.fire = true;
    s.fontInternal = false;
    s.hintsTime = 3500;
    s.fastInfo = false;
    s.fastInfoTime = 0;
    s.minTrayIkon = false;
    s.showFastIkon = false;
    s.thumbnailFaces = true;
    s.irfan = QStringLiteral("/usr/bin/convert");
    s.useIrfan = false;
    s.winRar = QStringLiteral(" /opt/rar/rar ");
    s.useWinRar = false;
    s.lang = QStringLiteral("Russian.ln");
    // The FontSpec fields are name, charset, size, color and style flags, in that order, as the
    // expectation built from an INI section further down confirms.
    s.font = {QStringLiteral("DejaVu Sans"), 0, 12, 0x0000FF, FontSpec::Bold | FontSpec::Italic};
    s.fontPath = {QStringLiteral("DejaVu Serif"), 204, 9, 0x123456, FontSpec::Underline};
    s.fontFiles = {QStringLiteral("Liberation Sans"), 238, 7, 0, FontSpec::StrikeOut};
    s.fontFastInf = {QStringLiteral("Liberation Mono"), 1, 14, 0xFFFFFF, 0};
    return s;
}

// Saves, then loads with a null font predicate. The expectation marks all four fonts as loaded, so
// with no predicate every named font is accepted.
TEST_F(SettingsStoreTest, EveryValueRoundTrips) {
    const AppSettings saved = ChangedSettings();
    SettingsStore store(path_);
    ASSERT_TRUE(store.Save(saved));

    AppSettings loaded;
    ASSERT_TRUE(store.Load(loaded, nullptr));
    AppSettings expected = saved;
    // The *Loaded flags come from Load and not from the saved values, so the copy sets them before
    // the whole-struct comparison.
    expected.fontLoaded = expected.fontPathLoaded = expected.fontFilesLoaded = expected.fontFastInfLoaded =
        true;
    EXPECT_EQ(loaded, expected);

    // The file has one section per group, the exact key names, and every value as text.
    const QByteArray ini = ReadIni();
    // Each needle except the section headers begins with a newline so that a key cannot match as
    // the tail of a longer key. Booleans appear as 0 or 1, and Charset=204 is the fontPath
    // charset.
    for (const char* expectedText :
         {"[Position]\n", "\nFormTop=-7\n", "\nFormWidth=902\n", "\nMaximized=0\n", "[Dirmy]\n", "[Prop]\n",
          "\ncodepage=1251\n", "\nDeCompression_type=1\n", "[Conf]\n", "\nHints_time=3500\n", "\nfire=1\n",
          "\nuse_WinRAR=0\n", "[Sort]\n", "\nOne=-size\n", "[Font]\n", "[Font_path]\n", "[Font_files]\n", "[Font_fast_inf]\n",
          "\nCharset=204\n"}) {
        EXPECT_TRUE(ini.contains(expectedText)) << expectedText;
    }
}

TEST_F(SettingsStoreTest, MissingFileKeepsEveryDefault) {
    SettingsStore store(path_);
    AppSettings s;
    s.formWidth = 1000; // a designed value filled in by the caller
    // A missing file counts as a successful load and leaves the caller's designed value alone.
    EXPECT_TRUE(store.Load(s, nullptr));
    AppSettings expected;
    expected.formWidth = 1000;
    EXPECT_EQ(s, expected);
    EXPECT_TRUE(store.IsFirstStart()) << "reading must not create the file";
}

// Every value fails a whole-string decimal parse: letters, trailing junk, a word, an empty value,
// a hex prefix, a fraction, a number too large for int, and a bare minus sign.
TEST_F(SettingsStoreTest, ValuesThatAreNotDecimalIntegersGiveDefaults) {
    WriteIni("[Conf]\n"
             "Hints_time=abc\n"
             "fast_info_time=12x\n"
             "Hints=yes\n"
             "fire=\n"
             "min_tray_ikon=0x0\n"
             "[Prop]\n"
             "codepage=0x4e3\n"
             "Size_internal_font=9.5\n"
             "Compression_type=99999999999\n"
             "[Position]\n"
             "FormLeft=-\n");
    const AppSettings s = LoadWith({});
    const AppSettings defaults;
    // The literal 2000 is the expected default for Hints_time.
    EXPECT_EQ(s.hintsTime, 2000);
    EXPECT_EQ(s.fastInfoTime, defaults.fastInfoTime);
    EXPECT_EQ(s.hints, defaults.hints);
    EXPECT_EQ(s.fire, defaults.fire);
    EXPECT_EQ(s.minTrayIkon, defaults.minTrayIkon);
    EXPECT_EQ(s.codepage, defaults.codepage);
    EXPECT_EQ(s.sizeInternalFont, defaults.sizeInternalFont);
    // 99999999999 is above the int maximum 2147483647, so the value is refused instead of wrapped.
    EXPECT_EQ(s.compressionType, defaults.compressionType);
    EXPECT_EQ(s.formLeft, defaults.formLeft);
}

TEST_F(SettingsStoreTest, BooleansAreTrueForAnyNonZeroInteger) {
    // Only 0 reads as false: fire=2 and fast_info=-1 both give true.
    WriteIni("[Conf]\nfire=2\nHints=0\nfast_info=-1\n[Prop]\nDeCompression_type=1\n");
    const AppSettings s = LoadWith({});
    EXPECT_TRUE(s.fire);
    EXPECT_FALSE(s.hints);
    EXPECT_TRUE(s.fastInfo);
    EXPECT_TRUE(s.decompressionType);
}

TEST_F(SettingsStoreTest, GarbageFileGivesDefaultsAndIsReplacedOnSave) {
    QByteArray junk;
    // The bytes come from a fixed formula, so every run writes the same file. A broken "[Font"
    // header with an empty Name follows them.
    for (int i = 0; i < 5000; ++i)
        junk.append(static_cast<char>((i * 7919 + 13) % 256));
    junk.append("\n[Conf]\nHints_time=5000\n[Font\nName=\n");
    WriteIni(junk);

    SettingsStore store(path_);
    AppSettings s;
    store.Load(s, nullptr); // may or may not call the file readable; it must not crash
    EXPECT_EQ(s.lang, "English.ln");
    // The expected result is the default language and the default main font.
    EXPECT_EQ(s.font, AppSettings().font);

    AppSettings changed = ChangedSettings();
    // Save has to replace the unreadable file completely so that the next Load succeeds and
    // returns the new values.
    ASSERT_TRUE(store.Save(changed));
    AppSettings reloaded;
    EXPECT_TRUE(store.Load(reloaded, nullptr));
    EXPECT_EQ(reloaded.leftDir, changed.leftDir);
    EXPECT_EQ(reloaded.hintsTime, changed.hintsTime);
}

TEST_F(SettingsStoreTest, FontsAreTakenOnlyWhenInstalled) {
    WriteIni("[Font]\nName=No Such Font\nSize=30\n"
             "[Font_path]\nName=DejaVu Sans\nSize=12\nCharset=460\nStyle=255\nColor=255\n"
             "[Font_files]\nName=\nSize=40\n");
    // Only DejaVu Sans counts as installed.
    const AppSettings s = LoadWith({"DejaVu Sans"});
    const FontSpec designed = AppSettings().font;

    // An uninstalled name rejects the whole section, so Size=30 is dropped too.
    EXPECT_FALSE(s.fontLoaded);
    EXPECT_EQ(s.font, designed);
    EXPECT_TRUE(s.fontPathLoaded);
    // Charset 460 keeps its low byte (460 & 0xFF = 204), Style 255 keeps only 15, and Color 255 is
    // taken as it is.
    EXPECT_EQ(s.fontPath, (FontSpec{"DejaVu Sans", 460 & 0xFF, 12, 255, 15}));
    // No name, and no section at all: copies of the main font.
    EXPECT_FALSE(s.fontFilesLoaded);
    EXPECT_EQ(s.fontFiles, designed);
    EXPECT_FALSE(s.fontFastInfLoaded);
    EXPECT_EQ(s.fontFastInf, designed);
}

TEST_F(SettingsStoreTest, FontsWithoutTheirOwnSectionCopyTheLoadedMainFont) {
    WriteIni("[Font]\nName=DejaVu Serif\nSize=14\n[Font_fast_inf]\nName=Liberation Mono\n");
    // Both named fonts are installed.
    const AppSettings s = LoadWith({"DejaVu Serif", "Liberation Mono"});
    const FontSpec main{"DejaVu Serif", 1, 14, 0, 0}; // missing values take the fixed defaults
    EXPECT_EQ(s.font, main);
    // Font_path and Font_files have no section, so they take the loaded main font and not the
    // designed one.
    EXPECT_EQ(s.fontPath, main);
    EXPECT_EQ(s.fontFiles, main);
    // Font_fast_inf has its own section holding only Name, so charset 1 and size 10 are the fixed
    // defaults, not the main font's size 14.
    EXPECT_EQ(s.fontFastInf, (FontSpec{"Liberation Mono", 1, 10, 0, 0}));
}

TEST_F(SettingsStoreTest, MaximizedWindowKeepsTheDesignedPlacement) {
    SettingsStore store(path_);
    AppSettings normal;
    normal.formLeft = 40;
    normal.formTop = 50;
    normal.formWidth = 700;
    normal.formHeight = 500;
    // The first save writes the normal placement 40, 50, 700, 500.
    ASSERT_TRUE(store.Save(normal));

    AppSettings maximized = normal;
    maximized.maximized = true;
    maximized.formLeft = 0; // the geometry of the maximised window is not stored
    maximized.formWidth = 1920;
    ASSERT_TRUE(store.Save(maximized));

    AppSettings designed;
    designed.formLeft = 5;
    designed.formTop = 6;
    designed.formWidth = 814;
    designed.formHeight = 495;
    // Load starts from the designed placement. With Maximized=1 in the file, Load keeps the
    // caller's geometry instead of the stored keys.
    AppSettings s = designed;
    ASSERT_TRUE(store.Load(s, nullptr));
    EXPECT_TRUE(s.maximized);
    EXPECT_EQ(QRect(s.formLeft, s.formTop, s.formWidth, s.formHeight), QRect(5, 6, 814, 495));

    // The last normal placement is still in the file.
    QSettings raw(path_, QSettings::IniFormat);
    EXPECT_EQ(raw.value("Position/FormLeft").toString(), "40");
    EXPECT_EQ(raw.value("Position/FormWidth").toString(), "700");
}

TEST_F(SettingsStoreTest, FirstStartFindsProgramsAndCodePage) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // Fake programs with only the owner execute bit set.
    for (const char* name : {"rar", "convert"}) {
        QFile f(bin.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    SettingsStore store(path_);
    EXPECT_TRUE(store.IsFirstStart());
    AppSettings s;
    // The search string starts with a missing folder, which must be skipped. A Russian locale is
    // expected to give code page 1251.
    ASSERT_TRUE(
        store.ApplyFirstStart(s, "/nonexistent:" + bin.path(), QLocale(QLocale::Russian, QLocale::Russia)));
    // ApplyFirstStart writes the file, so the store no longer reports a first start.
    EXPECT_FALSE(store.IsFirstStart());
    EXPECT_EQ(s.winRar, bin.filePath("rar"));
    EXPECT_EQ(s.irfan, bin.filePath("convert"));
    EXPECT_EQ(s.codepage, 1251);

    // Written at once, not only at the next Save.
    AppSettings reloaded;
    ASSERT_TRUE(store.Load(reloaded, nullptr));
    EXPECT_EQ(reloaded.winRar, s.winRar);
    EXPECT_EQ(reloaded.irfan, s.irfan);
    EXPECT_EQ(reloaded.codepage, 1251);
}

TEST_F(SettingsStoreTest, NumbersOutOfRangeAndUnsafeSkinNamesKeepTheirDefaults) {
    WriteIni("[Prop]\n"
             "Size_internal_font=3000\n"
             "codepage=-1\n"
             "Compression_type=3\n"
             "Skin_Name=../../etc/evil\n"
             "[Conf]\n"
             "Hints_time=-5\n"
             "fast_info_time=2147483647\n"
             "[Font]\n"
             "Name=Arial\n"
             "Size=2147483647\n"
             "Color=-1\n"
             "[Position]\n"
             "FormLeft=-2147483648\n"
             "FormWidth=0\n");
    AppSettings s;
    SettingsLoadReport report;
    // Load still succeeds. Each refused key is listed in the report, and its field keeps its
    // default.
    EXPECT_TRUE(SettingsStore(path_).Load(s, nullptr, &report));
    const AppSettings defaults;
    EXPECT_EQ(s.sizeInternalFont, defaults.sizeInternalFont);
    EXPECT_EQ(s.codepage, defaults.codepage);
    EXPECT_EQ(s.compressionType, defaults.compressionType);
    EXPECT_EQ(s.skinName, defaults.skinName);
    EXPECT_EQ(s.hintsTime, defaults.hintsTime);
    EXPECT_EQ(s.fastInfoTime, defaults.fastInfoTime);
    // With a null predicate the name Arial is taken. Its bad Size and Color fall back one by one
    // to the FontSpec defaults, unlike an uninstalled name, which drops the whole font.
    EXPECT_EQ(s.font.name, "Arial");
    EXPECT_EQ(s.font.size, FontSpec().size);
    EXPECT_EQ(s.font.color, FontSpec().color);
    EXPECT_EQ(s.formLeft, defaults.formLeft);
    EXPECT_EQ(s.formWidth, defaults.formWidth);
    // An exact list comparison, so order matters. The order is the order of the loading code, not
    // the order of the file: Prop/Skin_Name comes last although it appears early in the file.
    EXPECT_EQ(report.refused,
              QStringList({"Position/FormLeft", "Position/FormWidth", "Prop/codepage", "Prop/Size_internal_font",
                           "Font/Size", "Font/Color", "Conf/Hints_time", "Conf/fast_info_time",
                           "Prop/Compression_type", "Prop/Skin_Name"}));
    EXPECT_TRUE(report.Describe(path_).contains("Prop/Size_internal_font"));

    // The ends of each range are taken.
    WriteIni("[Prop]\nSize_internal_font=4\nSkin_Name=Fusion\n[Conf]\nHints_time=0\nfast_info_time=10000\n");
    const AppSettings edges = LoadWith({});
    EXPECT_EQ(edges.sizeInternalFont, SettingsRanges::kSizeInternalFont.min);
    EXPECT_EQ(edges.skinName, "Fusion");
    EXPECT_EQ(edges.hintsTime, 0);
    EXPECT_EQ(edges.fastInfoTime, 10000);
}

TEST(SkinNames, RefusedLikeLanguageNames) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "..\0"})
        EXPECT_FALSE(IsPlainSkinName(QString::fromUtf8(bad).replace("\\0", QChar(0)))) << bad;
    // Inner dots, spaces, parentheses and a leading @ are all allowed.
    for (const char* good : {"Fusion", "WLM (internal)", "dark..blue", "@Variant(dark)"})
        EXPECT_TRUE(IsPlainSkinName(QString::fromUtf8(good))) << good;
}

TEST_F(SettingsStoreTest, ASettingsPathThatIsNotARegularFileIsNeverOpened) {
    // Opening a FIFO for reading blocks until a writer comes: start-up would hang for good.
    const QString fifo = tmp_.filePath("fifo.ini");
    // 0600 makes a FIFO that only the owner can read and write.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = tmp_.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three paths that exist but are not regular files: a FIFO, a directory and a character
    // device.
    for (const QString& path : {fifo, folder, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        SettingsStore store(path);
        AppSettings s;
        s.formWidth = 1000; // a designed value filled in by the caller
        SettingsLoadReport report;
        // Load fails, leaves the caller's values untouched and reports NotRegular. Describe names
        // both the path and the reason.
        EXPECT_FALSE(store.Load(s, nullptr, &report));
        AppSettings expected;
        expected.formWidth = 1000;
        EXPECT_EQ(s, expected);
        EXPECT_EQ(report.file, SettingsLoadReport::File::NotRegular);
        EXPECT_TRUE(report.Describe(path).contains("not a regular file"));
        EXPECT_TRUE(report.Describe(path).contains(path));
        // An existing path that is not a regular file is not a first start, so first-start setup
        // does not run.
        EXPECT_FALSE(store.IsFirstStart());
        // Nor written over: the FIFO stays a FIFO.
        EXPECT_FALSE(store.Save(s));
        EXPECT_FALSE(store.ApplyFirstStart(s, QString(), QLocale::c()));
    }
    // stat confirms that the FIFO's type is unchanged after Save and ApplyFirstStart.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsStoreTest, HostileWindowPlacementsEndOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    for (const char* file : {"settings-huge-position.ini", "settings-negative-position.ini"}) {
        SCOPED_TRACE(file);
        // ZEV_SOURCE_DIR is joined with the literal at compile time to reach the hostile samples
        // in the source tree.
        QFile hostile(QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/hostile/") + file);
        ASSERT_TRUE(hostile.open(QIODevice::ReadOnly));
        WriteIni(hostile.readAll());
        AppSettings s; // the designed placement, as the window fills it in
        s.formLeft = 233;
        s.formTop = 264;
        const AppSettings designed = s;
        SettingsStore(path_).Load(s, nullptr);
        // Load is expected to refuse the hostile placement and keep every designed coordinate.
        EXPECT_EQ(QRect(s.formLeft, s.formTop, s.formWidth, s.formHeight),
                  QRect(designed.formLeft, designed.formTop, designed.formWidth, designed.formHeight));
        // Whatever Load produced, fitting it to a 1280x1024 screen must land fully inside that
        // screen.
        const QRect fitted = FitWindowToScreen(s.formLeft, s.formTop, s.formWidth, s.formHeight, screen);
        EXPECT_TRUE(screen.contains(fitted));
    }
}

TEST_F(SettingsStoreTest, SaveReportsAnUnwritableLocation) {
    // A regular file where the folder should be: fails even for root.
    QFile blocker(tmp_.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // mkpath cannot create a folder where a regular file already stands, so Save must return
    // false.
    SettingsStore store(tmp_.filePath("blocker/ZEV.ini"));
    EXPECT_FALSE(store.Save(AppSettings()));
}

TEST(FitWindowToScreen, KeepsTheWindowOnTheScreen) {
    struct Case {
        QRect saved;
        QSize screen;
        QRect expected;
    };
    // Worked example: a window at x 900 with width 400 ends at 1300, past 1024, so x moves to 1024
    // - 400 = 624. A width above the screen width is clipped to 1024 with x 0.
    const Case cases[] = {
        {{100, 50, 3000, 400}, {1024, 768}, {0, 50, 1024, 400}},   // too wide
        {{900, 50, 400, 300}, {1024, 768}, {624, 50, 400, 300}},   // runs off the right edge
        {{10, 20, 500, 2000}, {1024, 768}, {10, 0, 500, 768}},     // too high
        {{10, 600, 500, 300}, {1024, 768}, {10, 468, 500, 300}},   // runs off the bottom
        {{-30, -10, 500, 300}, {1024, 768}, {-30, -10, 500, 300}}, // negative kept
        {{0, 0, 1024, 768}, {1024, 768}, {0, 0, 1024, 768}},       // exactly fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.saved.x() << "," << c.saved.y() << " " << c.saved.width()
                                          << "x" << c.saved.height());
        EXPECT_EQ(FitWindowToScreen(c.saved, c.screen), c.expected);
    }
}

TEST(FitWindowToScreen, AnyIntegersGiveAPlaceOnTheScreen) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        int left, top, width, height;
        QRect screen;
        QRect expected;
    };
    const QRect screen(0, 0, 1280, 1024);
    const QRect leftScreen(-1920, 0, 1920, 1080); // a second monitor left of the primary one
    // Widths and heights of zero or less become a 1x1 window at the screen origin. Sizes of kMax
    // are clipped to the screen. Left kMax-10 moves to 1280 - 500 = 780.
    const Case cases[] = {
        {kMax, kMax, kMax, kMax, screen, {0, 0, 1280, 1024}},
        {kMin, kMin, -100000, -5, screen, {0, 0, 1, 1}},
        {kMin, kMin, kMin, kMin, screen, {0, 0, 1, 1}},
        {-100000, 50, 800, 600, screen, {0, 50, 800, 600}}, // nothing of it would show
        {-750, -450, 800, 600, screen, {0, -450, 800, 600}}, // 50 px across: too little; 150 down: kept
        {-30, -10, 500, 300, screen, {-30, -10, 500, 300}},  // a little off the edge is kept
        {kMax - 10, 20, 500, 300, screen, {780, 20, 500, 300}},
        {-1500, 100, 800, 600, leftScreen, {-1500, 100, 800, 600}},
        {100, 100, 800, 600, leftScreen, {-800, 100, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
        EXPECT_EQ(FitWindowToScreen(c.left, c.top, c.width, c.height, c.screen), c.expected);
    }
}

TEST(CodePageForLocale, PicksTheFontFileOfTheScript) {
    // Cyrillic locales give 1251 and Central European ones 1250. Serbian in Latin script gives
    // 1250, so the script decides, not only the language. Anything else, C included, gives 1252.
    const std::pair<const char*, int> cases[] = {
        {"ru_RU", 1251},      {"uk_UA", 1251}, {"bg_BG", 1251}, {"sr_RS", 1251},
        {"sr_Latn_RS", 1250}, {"pl_PL", 1250}, {"cs_CZ", 1250}, {"hu_HU", 1250},
        {"de_DE", 1252},      {"en_US", 1252}, {"C", 1252},
    };
    for (const auto& [name, codepage] : cases)
        EXPECT_EQ(CodePageForLocale(QLocale(QString::fromLatin1(name))), codepage) << name;
}

class FindProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }

    // mkpath's result is not checked; the path is returned either way.
    QString Dir(const QString& name) {
        const QString path = tmp_.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The file is a small shell script. Executable files get execute bits for owner, group and
    // others; the rest get only owner read and write.
    void Program(const QString& dir, const QString& name, bool executable) {
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        ASSERT_TRUE(f.setPermissions(p));
    }

    QTemporaryDir tmp_;
};

TEST_F(FindProgramTest, WinRarIsTheFirstExecutableRegularFile) {
    const QString plain = Dir("plain");
    Program(plain, "rar", false);
    const QString folder = Dir("folder");
    QDir(folder).mkdir("rar"); // a directory called rar is not a program
    const QString first = Dir("first");
    Program(first, "rar", true);
    const QString second = Dir("second");
    Program(second, "rar", true);

    // The search skips a non-executable rar, a directory named rar and an empty entry, and returns
    // the first executable rar even though a later folder has another.
    EXPECT_EQ(FindWinRar(plain + ":" + folder + "::" + first + ":" + second), QDir(first).filePath("rar"));
    EXPECT_EQ(FindWinRar(plain + ":" + folder), "");
    // An empty search string finds nothing.
    EXPECT_EQ(FindWinRar(""), "");
}

TEST_F(FindProgramTest, RelativeAndEmptyPathEntriesAreSkipped) {
    const QString here = Dir("here");
    Program(here, "rar", true);
    Dir("here/rel");
    Program(QDir(here).filePath("rel"), "rar", true);
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    // The current folder holds an executable rar in both "." and "rel", yet relative and empty
    // entries are ignored. The folder is restored before the check so that a failure cannot leave
    // it changed.
    const QString found = FindWinRar(":rel:.");
    QDir::setCurrent(saved);
    EXPECT_EQ(found, "");
}

TEST_F(FindProgramTest, IrfanViewPrefersMagickToConvert) {
    const QString a = Dir("a");
    Program(a, "convert", true);
    const QString b = Dir("b");
    Program(b, "magick", true);

    // magick in the later folder beats convert in the earlier one, so the program name ranks
    // before search order.
    EXPECT_EQ(FindIrfanView(a + ":" + b), QDir(b).filePath("magick"));
    EXPECT_EQ(FindIrfanView(a), QDir(a).filePath("convert"));
    // An empty folder yields an empty string.
    EXPECT_EQ(FindIrfanView(Dir("empty")), "");
}

} // namespace
} // namespace zev
