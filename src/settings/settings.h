#pragma once

// The settings store: every persistent setting of the program, kept in an INI
// file with one section per group (Position, Dirmy, Prop, Conf and one per
// font). Every value is written as text: integers in decimal, booleans as "1"
// or "0".

#include "settings/label_font_limits.h"

#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace zev {

// The values a numeric setting may take. A stored value outside its range is treated like
// text that is not a number: the setting keeps its default. The configuration dialogs take
// their spin-box limits from here.
struct SettingRange {
    int min;
    int max;
    constexpr bool Contains(int v) const { return v >= min && v <= max; }
};

namespace SettingsRanges {
// Window place and size: X11 coordinates are 16-bit; anything beyond is damage, not a screen.
inline constexpr SettingRange kWindowPosition{-32767, 32767};
inline constexpr SettingRange kWindowSize{1, 32767};
inline constexpr SettingRange kCodePage{0, 65535};
// Item-label size: what the glyph store renders.
inline constexpr SettingRange kSizeInternalFont{kMinLabelFontSize, kMaxLabelFontSize};
inline constexpr SettingRange kCompressionType{1, 2};
// Hint and quick-info delays, ms: the configuration dialog offers 0 … 10 s.
inline constexpr SettingRange kHintsTime{0, 10000};
inline constexpr SettingRange kFastInfoTime{0, 10000};
// Font sections: point size and a 0x00BBGGRR colour.
inline constexpr SettingRange kFontSize{1, 200};
inline constexpr SettingRange kFontColor{0, 0xFFFFFF};
} // namespace SettingsRanges

// True for a skin name that can only name a style or a style sheet directly inside the Skins
// folder: the same rule as a language file name (no "/", not "." or "..", not empty).
bool IsPlainSkinName(const QString& name);

// What reading the settings met, for the status bar.
struct SettingsLoadReport {
    enum class File { Read, Missing, NotRegular, Unreadable };
    File file = File::Read;
    QStringList refused; // "Group/Key" of values out of range or unsafe, in reading order

    // One line for the status bar; empty when the file was read (or missing) and nothing was
    // refused.
    QString Describe(const QString& path) const;
};

struct FontSpec {
    enum StyleBit { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

    QString name;
    int charset = 1; // 1 = the default character set
    int size = 10;   // points
    int color = 0;   // 0x00BBGGRR
    int style = 0;   // StyleBit flags

    bool operator==(const FontSpec&) const = default;
};

// The settings in memory. The member defaults are the values used when the
// store has none; the caller may replace the window placement and the main
// font with the real designed values before Load.
struct AppSettings {
    // [Position]; when maximized is set the four others are neither read nor written.
    bool maximized = false;
    int formTop = 0;
    int formLeft = 0;
    int formHeight = 495;
    int formWidth = 814;

    // [Dirmy]: directories of the two panels; "Drive" is the drive list.
    QString leftDir = QStringLiteral("Drive");
    QString rightDir = QStringLiteral("Drive");

    // [Sort]: the order of each side's rows ("ext", "name", "size", "time"; "-" in front for
    // descending). "ext" is the order of the name keys.
    QString sortOne = QStringLiteral("ext");
    QString sortTwo = QStringLiteral("ext");
    // Servers used lately, most recent first ("sftp://user@host:port/", separated by spaces):
    // their cards stand beside the drives. Addresses only; nothing of a login.
    QString remoteHosts;

    // [Prop]
    int codepage = 0;               // picks the internal font file: 1250 _EE, 1251 _rus, else _WE
    int sizeInternalFont = 8;       // points
    int compressionType = 1;        // 1 ZIP, 2 RAR
    bool decompressionType = false; // unpack each archive into a folder of its own
    QString skinName = QStringLiteral("WLM (internal)");
    QString shablonFileSelect; // mask history of "Select group" (comma text)

    // [Conf]
    QString internalFont = QStringLiteral("Arial");
    bool hints = true;
    bool fire = false;
    bool fontInternal = true;
    int hintsTime = 2000; // ms
    bool fastInfo = true;
    int fastInfoTime = 600; // ms
    bool minTrayIkon = true;
    bool showFastIkon = true;
    // Picture files show their thumbnail (from the shared thumbnail cache) as the tile's face
    // instead of their type icon.
    bool thumbnailFaces = false;
    QString irfan; // picture converter (ImageMagick)
    bool useIrfan = true;
    QString winRar; // rar packer
    bool useWinRar = true;
    QString lang = QStringLiteral("English.ln");

    // [Font], [Font_path], [Font_files], [Font_fast_inf]. The main font starts
    // as the designed window font (Arial 13 px, Cyrillic character set); the
    // other three become copies of it when the settings are read.
    FontSpec font{QStringLiteral("Arial"), 204, 10, 0, 0};
    FontSpec fontPath = font;
    FontSpec fontFiles = font;
    FontSpec fontFastInf = font;
    // Whether the font above was taken from the store (its section named an
    // installed font) rather than left at its default.
    bool fontLoaded = false;
    bool fontPathLoaded = false;
    bool fontFilesLoaded = false;
    bool fontFastInfLoaded = false;

    bool operator==(const AppSettings&) const = default;
};

class SettingsStore {
public:
    using FontInstalled = std::function<bool(const QString& family)>;

    explicit SettingsStore(QString iniPath);

    // $XDG_CONFIG_HOME/Pelmora/ZEV.ini (normally ~/.config/Pelmora/ZEV.ini).
    static QString DefaultPath();

    const QString& Path() const { return path_; }

    // The first start on this machine: the settings file does not exist yet.
    // Ask before ApplyFirstStart or Save, which create it.
    bool IsFirstStart() const;

    // Reads every setting into s. A value that is missing keeps what s already
    // holds; an integer or boolean whose text is not a decimal integer does too;
    // a boolean is true when its integer is not 0. When Position/Maximized is
    // set, the stored position is not read. A font section is taken only when
    // it names a font for which fontInstalled answers true (no function: any
    // non-empty name). The window position is taken as stored: fit it to the
    // screen with FitWindowToScreen. Returns false when the file exists but
    // could not be read or parsed; s then holds whatever could be read.
    //
    // A path that exists but is not a regular file (a FIFO, a folder, a device) is never
    // opened: reading it could block start-up for good. s then keeps every default. Numbers
    // outside their SettingsRanges and a Skin_Name that fails IsPlainSkinName keep their
    // defaults too; the report (when given) lists them.
    bool Load(AppSettings& s, const FontInstalled& fontInstalled, SettingsLoadReport* report = nullptr) const;

    // Writes every setting. The file is replaced atomically: a failed write
    // leaves the previous file as it was. Returns false when writing failed, and
    // without writing when the path is taken by something that is not a regular file.
    bool Save(const AppSettings& s) const;

    // First-start step: finds the packer and the picture converter on the
    // search path, chooses the code page of the internal font files from the
    // locale, stores the three values in s and writes them at once.
    bool ApplyFirstStart(AppSettings& s) const;
    bool ApplyFirstStart(AppSettings& s, const QString& pathEnv, const QLocale& locale) const;

private:
    QString path_;
};

// Fits a saved window placement to a screen: a width above the screen width becomes the screen
// width (and one below 1 becomes 1); when left + width passes the right edge, left = the right
// edge - width; the same for height and top. Left or top values before the screen's start are
// kept while at least kMinVisibleWindowPart pixels of the window stay on the screen, else they
// become the screen's start. Any int values are safe (the arithmetic cannot overflow).
inline constexpr int kMinVisibleWindowPart = 100;
QRect FitWindowToScreen(int left, int top, int width, int height, const QRect& screen);
// The same for a rectangle and a screen at (0, 0).
QRect FitWindowToScreen(QRect saved, QSize screen);

// Code page whose internal font file suits the locale's language: 1251
// (Cyrillic), 1250 (Central European) or 1252 (Western).
int CodePageForLocale(const QLocale& locale);

// The search path of the environment ($PATH).
QString SystemSearchPath();

// Full path of the first executable regular file called `rar` in the
// colon-separated search path; "" when there is none. Relative and empty
// path entries are skipped: a stored path must not depend on the current
// directory.
QString FindWinRar();
QString FindWinRar(const QString& pathEnv);

// Full path of ImageMagick's `magick`, else of its `convert`, from the search
// path; "" when neither is found.
QString FindIrfanView();
QString FindIrfanView(const QString& pathEnv);

} // namespace zev
