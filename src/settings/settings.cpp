/*
 * Reads and writes the program's AppSettings to an INI file through QSettings, with every value
 * stored as text. It also holds the start-up helpers: fitting a saved window to a screen, choosing
 * a code page from the locale, and finding the packer and picture converter on $PATH. Load passes
 * each key through ValueReader, which falls back to the value already in AppSettings and records
 * out-of-range keys in the SettingsLoadReport. Save and ApplyFirstStart write through the Write
 * helpers and finish in Commit. Both give up before opening QSettings when the path is held by
 * something other than a regular file.
 */
#include "settings/settings.h"

#include "settings/language.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace zev {

namespace {

// Reading values that are all stored as text.
class ValueReader {
public:
    // refused may be null, and Refuse then records nothing. The QSettings is held by reference, so
    // it must outlive the reader.
    ValueReader(const QSettings& settings, QStringList* refused) : settings_(settings), refused_(refused) {}

    bool Has(const QString& key) const { return settings_.contains(key); }

    // An invalid QVariant means the key is absent, so the caller's fallback is returned. A key
    // that is present with an empty value returns the empty text, not the fallback.
    QString Text(const QString& key, const QString& fallback) const {
        const QVariant value = settings_.value(key);
        if (!value.isValid())
            return fallback;
        // An INI value with an unquoted comma (edited by hand) reads as a list;
        // the program only ever stores single texts, so put it back together.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    }

    // Missing values and texts that are not decimal integers give the fallback.
    int Int(const QString& key, int fallback) const {
        if (!Has(key))
            return fallback;
        bool ok = false;
        // toInt with base 10 accepts only a whole decimal that fits an int. "12" gives 12, while
        // "0x10", "12abc" and "99999999999" set ok to false and give the fallback.
        const int n = Text(key, QString()).toInt(&ok, 10);
        return ok ? n : fallback;
    }

    // Also a number outside the range gives the fallback.
    int Int(const QString& key, int fallback, SettingRange range) const {
        // The fallback also goes through the range check, so a missing or non-numeric value is
        // refused only when the fallback itself lies outside the range. Example:
        // Position/FormWidth = "40000" reads as 40000 and fails kWindowSize (1 … 32767). It is
        // then listed as refused, and the width stays at the fallback.
        const int n = Int(key, fallback);
        if (range.Contains(n))
            return n;
        Refuse(key);
        return fallback;
    }

    // A boolean is an integer read with fallback 1 or 0. "0" gives false, "1" or "2" give true,
    // and "yes" is not an integer and keeps the fallback. Booleans have no range, so they are
    // never refused.
    bool Bool(const QString& key, bool fallback) const { return Int(key, fallback ? 1 : 0) != 0; }

    void Refuse(const QString& key) const {
        if (refused_)
            refused_->append(key);
    }

private:
    const QSettings& settings_;
    QStringList* refused_;
};

void WriteText(QSettings& settings, const QString& key, const QString& text) {
    settings.setValue(key, text);
}
void WriteInt(QSettings& settings, const QString& key, int n) {
    // Numbers are stored as decimal text, the form that Int reads back with toInt.
    settings.setValue(key, QString::number(n));
}
void WriteBool(QSettings& settings, const QString& key, bool b) {
    // Booleans are stored as "1" or "0", which Bool reads back through Int.
    settings.setValue(key, b ? QStringLiteral("1") : QStringLiteral("0"));
}

// Only the low byte of the character set and the four style bits mean anything.
constexpr int kCharsetMask = 0xFF;
// The style mask is 1|2|4|8 = 15, so a stored style of 19 keeps only 3 (Bold and Italic).
// Likewise, a charset of 460 is masked down to 204.
constexpr int kStyleMask = FontSpec::Bold | FontSpec::Italic | FontSpec::Underline | FontSpec::StrikeOut;

// A font section replaces target only when it names an installed font; its
// other values then fall back to fixed defaults, not to target's.
bool LoadFont(const ValueReader& in, const QString& group, FontSpec& target,
              const SettingsStore::FontInstalled& fontInstalled) {
    const QString name = in.Text(group + QStringLiteral("/Name"), QString());
    // An empty name, or one the font check rejects, returns false before any other key is read, so
    // target keeps whatever it held. An empty fontInstalled function accepts any non-empty name.
    if (name.isEmpty() || (fontInstalled && !fontInstalled(name)))
        return false;
    const FontSpec defaults;
    FontSpec font;
    font.name = name;
    // Charset and style are masked rather than refused, so they never reach the report. Size and
    // colour outside their ranges are refused and reported. Missing keys take the FontSpec
    // defaults: charset 1, size 10, colour 0, style 0.
    font.charset = in.Int(group + QStringLiteral("/Charset"), defaults.charset) & kCharsetMask;
    font.size = in.Int(group + QStringLiteral("/Size"), defaults.size, SettingsRanges::kFontSize);
    font.color = in.Int(group + QStringLiteral("/Color"), defaults.color, SettingsRanges::kFontColor);
    font.style = in.Int(group + QStringLiteral("/Style"), defaults.style) & kStyleMask;
    target = font;
    return true;
}

// Charset and style are masked on the way out as well, so the file never holds bits that LoadFont
// would drop.
void SaveFont(QSettings& out, const QString& group, const FontSpec& font) {
    WriteText(out, group + QStringLiteral("/Name"), font.name);
    WriteInt(out, group + QStringLiteral("/Size"), font.size);
    WriteInt(out, group + QStringLiteral("/Charset"), font.charset & kCharsetMask);
    WriteInt(out, group + QStringLiteral("/Color"), font.color);
    WriteInt(out, group + QStringLiteral("/Style"), font.style & kStyleMask);
}

// Writes pending values. QSettings replaces the file through a temporary file
// and a rename, so a failed write leaves the old file untouched. A FormatError
// only says that the old content could not be parsed; the new content is
// written all the same.
bool Commit(QSettings& settings) {
    settings.sync();
    // Only AccessError counts as failure, so a true return means sync met no access error.
    return settings.status() != QSettings::AccessError;
}

QString FindInPath(const QString& pathEnv, const QString& program) {
    // The path is split at ':' with empty entries dropped, and relative entries are skipped below.
    // Example: "/usr/bin::bin:/opt/x" tries /usr/bin and then /opt/x. The first executable regular
    // file found wins, so earlier entries take precedence.
    const QStringList dirs = pathEnv.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        if (!QDir::isAbsolutePath(dir))
            continue;
        // cleanPath removes a trailing slash or a doubled separator, so "/usr/bin/" plus "rar"
        // becomes "/usr/bin/rar".
        const QFileInfo candidate(QDir::cleanPath(dir + QLatin1Char('/') + program));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    // An empty or unset search path, or no match at all, gives an empty text.
    return {};
}

} // namespace

SettingsStore::SettingsStore(QString iniPath) : path_(std::move(iniPath)) {}

QString SettingsStore::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pelmora/ZEV.ini");
}

bool SettingsStore::IsFirstStart() const {
    return !QFileInfo::exists(path_);
}

bool SettingsStore::Load(AppSettings& s, const FontInstalled& fontInstalled, SettingsLoadReport* report) const {
    SettingsLoadReport local;
    // r points at the caller's report or at a local one, so the rest of Load writes to r without
    // null checks. It is reset first so that nothing from an earlier call survives.
    SettingsLoadReport& r = report ? *report : local;
    r = SettingsLoadReport();
    const QFileInfo info(path_);
    // A missing file counts as a first start: Load succeeds, and s keeps every value it came in
    // with.
    if (!info.exists()) {
        r.file = SettingsLoadReport::File::Missing;
        return true;
    }
    // This check comes before QSettings opens the path, because reading a FIFO or a device could
    // block. s stays untouched.
    if (!info.isFile()) {
        r.file = SettingsLoadReport::File::NotRegular;
        return false;
    }
    QSettings settings(path_, QSettings::IniFormat);
    // Every ranged Int below appends its refused key to r.refused, in the order the keys are read.
    const ValueReader in(settings, &r.refused);
    using namespace SettingsRanges;

    s.maximized = in.Bool(QStringLiteral("Position/Maximized"), s.maximized);
    // Position keys are read only for a window that is not maximised. A maximised window keeps the
    // placement s already holds.
    if (!s.maximized) {
        s.formTop = in.Int(QStringLiteral("Position/FormTop"), s.formTop, kWindowPosition);
        s.formLeft = in.Int(QStringLiteral("Position/FormLeft"), s.formLeft, kWindowPosition);
        s.formHeight = in.Int(QStringLiteral("Position/FormHeight"), s.formHeight, kWindowSize);
        s.formWidth = in.Int(QStringLiteral("Position/FormWidth"), s.formWidth, kWindowSize);
    }

    s.leftDir = in.Text(QStringLiteral("Dirmy/One"), s.leftDir);
    s.rightDir = in.Text(QStringLiteral("Dirmy/Two"), s.rightDir);
    s.sortOne = in.Text(QStringLiteral("Sort/One"), s.sortOne);
    s.sortTwo = in.Text(QStringLiteral("Sort/Two"), s.sortTwo);
    s.remoteHosts = in.Text(QStringLiteral("Remote/Hosts"), s.remoteHosts);

    s.codepage = in.Int(QStringLiteral("Prop/codepage"), s.codepage, kCodePage);
    s.sizeInternalFont = in.Int(QStringLiteral("Prop/Size_internal_font"), s.sizeInternalFont, kSizeInternalFont);
    s.internalFont = in.Text(QStringLiteral("Conf/internal_font"), s.internalFont);

    // The three other fonts start from the main font, whether or not it came
    // from the store.
    s.fontLoaded = LoadFont(in, QStringLiteral("Font"), s.font, fontInstalled);
    // A secondary section that is missing, or that names an uninstalled font, therefore ends up
    // equal to the main font, whether that font was read or left at its default.
    s.fontPath = s.font;
    s.fontFiles = s.font;
    s.fontFastInf = s.font;
    s.fontPathLoaded = LoadFont(in, QStringLiteral("Font_path"), s.fontPath, fontInstalled);
    s.fontFilesLoaded = LoadFont(in, QStringLiteral("Font_files"), s.fontFiles, fontInstalled);
    s.fontFastInfLoaded = LoadFont(in, QStringLiteral("Font_fast_inf"), s.fontFastInf, fontInstalled);

    s.hints = in.Bool(QStringLiteral("Conf/Hints"), s.hints);
    s.fire = in.Bool(QStringLiteral("Conf/fire"), s.fire);
    s.fontInternal = in.Bool(QStringLiteral("Conf/font_internal"), s.fontInternal);
    s.hintsTime = in.Int(QStringLiteral("Conf/Hints_time"), s.hintsTime, kHintsTime);
    s.fastInfo = in.Bool(QStringLiteral("Conf/fast_info"), s.fastInfo);
    s.fastInfoTime = in.Int(QStringLiteral("Conf/fast_info_time"), s.fastInfoTime, kFastInfoTime);
    s.minTrayIkon = in.Bool(QStringLiteral("Conf/min_tray_ikon"), s.minTrayIkon);
    s.showFastIkon = in.Bool(QStringLiteral("Conf/show_fast_ikon"), s.showFastIkon);
    s.thumbnailFaces = in.Bool(QStringLiteral("Conf/thumbnail_faces"), s.thumbnailFaces);
    s.irfan = in.Text(QStringLiteral("Conf/Irfan"), s.irfan);
    s.useIrfan = in.Bool(QStringLiteral("Conf/use_Irfan"), s.useIrfan);
    s.useWinRar = in.Bool(QStringLiteral("Conf/use_WinRAR"), s.useWinRar);
    s.winRar = in.Text(QStringLiteral("Conf/WinRAR"), s.winRar);
    s.lang = in.Text(QStringLiteral("Conf/Lang"), s.lang);

    s.compressionType = in.Int(QStringLiteral("Prop/Compression_type"), s.compressionType, kCompressionType);
    s.decompressionType = in.Bool(QStringLiteral("Prop/DeCompression_type"), s.decompressionType);
    // The skin name becomes part of a path into the Skins folder.
    const QString skin = in.Text(QStringLiteral("Prop/Skin_Name"), s.skinName);
    // A rejected skin name keeps the current s.skinName and is reported the same way as an
    // out-of-range number.
    if (IsPlainSkinName(skin))
        s.skinName = skin;
    else
        in.Refuse(QStringLiteral("Prop/Skin_Name"));
    s.shablonFileSelect = in.Text(QStringLiteral("Prop/Shablon_file_select"), s.shablonFileSelect);

    // The status is checked only after every key has been read. A damaged file therefore still
    // yields every value QSettings could parse, while Load returns false and marks the file
    // Unreadable.
    if (settings.status() != QSettings::NoError) {
        r.file = SettingsLoadReport::File::Unreadable;
        return false;
    }
    // A fully read file leaves r.file at its reset value, Read.
    return true;
}

namespace {

// Writing reads the old file first (to keep what it does not know); a FIFO or a device would
// block that read, and none of them may be replaced by a settings file.
bool TakenByNonRegularFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

} // namespace

bool SettingsStore::Save(const AppSettings& s) const {
    // Returns false before QSettings is created, so the path is never opened.
    if (TakenByNonRegularFile(path_))
        return false;
    QSettings out(path_, QSettings::IniFormat);
    // Atomic sync makes QSettings write through a temporary file and a rename, which is the
    // behaviour Commit relies on.
    out.setAtomicSyncRequired(true);

    // A maximised window stores only the flag; the last normal placement stays
    // in the file for the next time the window is not maximised.
    WriteBool(out, QStringLiteral("Position/Maximized"), s.maximized);
    if (!s.maximized) {
        WriteInt(out, QStringLiteral("Position/FormTop"), s.formTop);
        WriteInt(out, QStringLiteral("Position/FormLeft"), s.formLeft);
        WriteInt(out, QStringLiteral("Position/FormHeight"), s.formHeight);
        WriteInt(out, QStringLiteral("Position/FormWidth"), s.formWidth);
    }

    WriteText(out, QStringLiteral("Dirmy/One"), s.leftDir);
    WriteText(out, QStringLiteral("Dirmy/Two"), s.rightDir);
    WriteText(out, QStringLiteral("Sort/One"), s.sortOne);
    WriteText(out, QStringLiteral("Sort/Two"), s.sortTwo);
    WriteText(out, QStringLiteral("Remote/Hosts"), s.remoteHosts);
    WriteInt(out, QStringLiteral("Prop/codepage"), s.codepage);
    WriteInt(out, QStringLiteral("Prop/Size_internal_font"), s.sizeInternalFont);
    WriteText(out, QStringLiteral("Conf/internal_font"), s.internalFont);

    // The order of the sections in the file does not matter to Load, which reads each section by
    // its name.
    SaveFont(out, QStringLiteral("Font"), s.font);
    SaveFont(out, QStringLiteral("Font_files"), s.fontFiles);
    SaveFont(out, QStringLiteral("Font_path"), s.fontPath);
    SaveFont(out, QStringLiteral("Font_fast_inf"), s.fontFastInf);

    WriteBool(out, QStringLiteral("Conf/Hints"), s.hints);
    WriteBool(out, QStringLiteral("Conf/fire"), s.fire);
    WriteBool(out, QStringLiteral("Conf/font_internal"), s.fontInternal);
    WriteInt(out, QStringLiteral("Conf/Hints_time"), s.hintsTime);
    WriteBool(out, QStringLiteral("Conf/fast_info"), s.fastInfo);
    WriteInt(out, QStringLiteral("Conf/fast_info_time"), s.fastInfoTime);
    WriteBool(out, QStringLiteral("Conf/min_tray_ikon"), s.minTrayIkon);
    WriteBool(out, QStringLiteral("Conf/show_fast_ikon"), s.showFastIkon);
    WriteBool(out, QStringLiteral("Conf/thumbnail_faces"), s.thumbnailFaces);
    WriteText(out, QStringLiteral("Conf/Irfan"), s.irfan);
    WriteText(out, QStringLiteral("Conf/WinRAR"), s.winRar);
    WriteBool(out, QStringLiteral("Conf/use_Irfan"), s.useIrfan);
    WriteBool(out, QStringLiteral("Conf/use_WinRAR"), s.useWinRar);
    WriteText(out, QStringLiteral("Conf/Lang"), s.lang);

    WriteInt(out, QStringLiteral("Prop/Compression_type"), s.compressionType);
    WriteBool(out, QStringLiteral("Prop/DeCompression_type"), s.decompressionType);
    WriteText(out, QStringLiteral("Prop/Skin_Name"), s.skinName);
    WriteText(out, QStringLiteral("Prop/Shablon_file_select"), s.shablonFileSelect);

    return Commit(out);
}

bool SettingsStore::ApplyFirstStart(AppSettings& s) const {
    // Delegates with the real $PATH and the system locale. The three-argument form takes both as
    // parameters, so other values can be passed in.
    return ApplyFirstStart(s, SystemSearchPath(), QLocale::system());
}

bool SettingsStore::ApplyFirstStart(AppSettings& s, const QString& pathEnv, const QLocale& locale) const {
    // s is updated before the path check, so s holds the three found values even when writing is
    // refused and false is returned.
    s.winRar = FindWinRar(pathEnv);
    s.irfan = FindIrfanView(pathEnv);
    s.codepage = CodePageForLocale(locale);

    if (TakenByNonRegularFile(path_))
        return false;
    QSettings out(path_, QSettings::IniFormat);
    out.setAtomicSyncRequired(true);
    // Only these three keys are written. Any other keys already in an existing file are left as
    // they were.
    WriteText(out, QStringLiteral("Conf/WinRAR"), s.winRar);
    WriteText(out, QStringLiteral("Conf/Irfan"), s.irfan);
    WriteInt(out, QStringLiteral("Prop/codepage"), s.codepage);
    return Commit(out);
}

namespace {

// One axis of the fitting rule, in 64 bits so that no sum of two ints can overflow.
void FitAxis(qint64& start, qint64& length, qint64 screenStart, qint64 screenLength) {
    // The length is clamped to 1 … screen length. max(screenLength, 1) keeps the upper bound valid
    // for an empty screen, where the length becomes 1. Example: 3000 on a 1920 screen becomes
    // 1920, and 0 becomes 1.
    length = std::clamp<qint64>(length, 1, std::max<qint64>(screenLength, 1));
    // Example: screen start 0, screen length 1920, window start 1800, window length 800. Since
    // 2600 > 1920, the start becomes 1120, and the window's far edge meets the screen's.
    if (start + length > screenStart + screenLength)
        start = screenStart + screenLength - length;
    // No more than the window's own length has to stay visible, so a 50-pixel window needs 50, not
    // 100. Example with screen start 0 and length 800: start -650 ends at 150 ≥ 100 and is kept,
    // while start -750 ends at 50 < 100 and moves to 0.
    const qint64 visible = std::min<qint64>(kMinVisibleWindowPart, length);
    if (start + length < screenStart + visible)
        start = screenStart;
}

} // namespace

QRect FitWindowToScreen(int left, int top, int width, int height, const QRect& screen) {
    qint64 x = left, y = top, w = width, h = height;
    // Each axis is fitted on its own: x with the width against the screen's x and width, and y
    // with the height.
    FitAxis(x, w, screen.x(), screen.width());
    FitAxis(y, h, screen.y(), screen.height());
    return QRect(int(x), int(y), int(w), int(h));
}

QRect FitWindowToScreen(QRect saved, QSize screen) {
    // The screen is taken to start at the origin, so only its size matters.
    return FitWindowToScreen(saved.left(), saved.top(), saved.width(), saved.height(),
                             QRect(QPoint(0, 0), screen));
}

bool IsPlainSkinName(const QString& name) {
    // Skin names follow exactly the language file name rule, so any change to
    // IsPlainLanguageFileName changes both.
    return IsPlainLanguageFileName(name);
}

QString SettingsLoadReport::Describe(const QString& path) const {
    // NotRegular and Unreadable return their own line and hide any refused keys. Read and Missing
    // fall through to the list of refused keys.
    switch (file) {
    case File::NotRegular:
        return QStringLiteral("Default settings: %1 is not a regular file").arg(path);
    case File::Unreadable:
        return QStringLiteral("Settings partly read: %1 is damaged").arg(path);
    case File::Read:
    case File::Missing:
        break;
    }
    if (refused.isEmpty())
        return {};
    // Example: refused {"Position/FormWidth", "Conf/Hints_time"} gives "Default values for
    // settings out of range: Position/FormWidth, Conf/Hints_time".
    return QStringLiteral("Default values for settings out of range: %1").arg(refused.join(QStringLiteral(", ")));
}

int CodePageForLocale(const QLocale& locale) {
    // Only the language decides, plus the script for Serbian and Bosnian; the country is never
    // looked at. Any language not listed, such as German, gets 1252.
    switch (locale.language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Mongolian:
        return 1251;
    // Serbian and Bosnian are written in both scripts.
    case QLocale::Serbian:
    case QLocale::Bosnian:
        // Serbian or Bosnian in Cyrillic script gives 1251; any other script gives 1250.
        return locale.script() == QLocale::CyrillicScript ? 1251 : 1250;
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
        return 1250;
    default:
        return 1252;
    }
}

QString SystemSearchPath() {
    // Empty when PATH is unset, and FindInPath then finds nothing.
    return qEnvironmentVariable("PATH");
}

QString FindWinRar() {
    return FindWinRar(SystemSearchPath());
}

QString FindWinRar(const QString& pathEnv) {
    return FindInPath(pathEnv, QStringLiteral("rar"));
}

QString FindIrfanView() {
    return FindIrfanView(SystemSearchPath());
}

QString FindIrfanView(const QString& pathEnv) {
    // magick is preferred, and convert is tried only when no magick is found anywhere on the path.
    const QString magick = FindInPath(pathEnv, QStringLiteral("magick"));
    if (!magick.isEmpty())
        return magick;
    return FindInPath(pathEnv, QStringLiteral("convert"));
}

} // namespace zev
