#pragma once

// Language files: every user-visible text that changes with the language is
// one line of a plain UTF-8 file in the Language folder, addressed only by its
// line number (entry i is line i, the first line is entry 0).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace zev {

// A complete language file has this many entries (0 … 165).
inline constexpr int kLanguageEntryCount = 166;

// Entries added after the first 105: the words of the boxes' buttons and of the scene's own
// labels, which were English only before, and the name a language calls itself. Lines between
// the first block and these hold "-".
namespace entry {
inline constexpr int LanguageName = 150; // the language's own name, shown in the language list
inline constexpr int Yes = 151;
inline constexpr int No = 152;
inline constexpr int All = 153;
inline constexpr int NoToAll = 154;
inline constexpr int LabelBack = 155; // the toolbar's labels, back … delete
inline constexpr int LabelUp = 156;
inline constexpr int LabelForward = 157;
inline constexpr int LabelMake = 158;
inline constexpr int LabelDelete = 159;
inline constexpr int FaceMove = 160; // the words on the move and copy cards
inline constexpr int FaceCopy = 161;
inline constexpr int Packer = 162; // the configuration dialog's program groups
inline constexpr int PictureConverter = 163;
inline constexpr int DeleteToTrash = 164; // what the delete question says will happen
inline constexpr int DeleteForGood = 165;
inline constexpr int ThumbnailFaces = 316; // the configuration switch for picture thumbnails on tiles
} // namespace entry
// Hover hints: hint number h (1 … 13) shows entry kFirstHintEntry + h - 1.
inline constexpr int kFirstHintEntry = 30;
inline constexpr int kHintCount = 13;
// The language every installation ships; also compiled in as the fallback.
inline constexpr char kDefaultLanguageFile[] = "English.ln";

// Splits the bytes of a language file into its entries.
//  - A line ends at CR LF, at a lone LF or at a lone CR; each of these ends
//    exactly one line, so "a\r\n" and "a\n" are both the single entry "a" and
//    "a\n\n" is the two entries "a" and "".
//  - A last line without a line end is still an entry.
//  - A NUL byte ends the text; nothing after it is read.
//  - An empty text (or one that starts with NUL) gives no entries at all.
//  - Lines are kept exactly: leading and trailing blanks stay, an empty line
//    is an empty entry.
//  - The text is UTF-8; invalid bytes become U+FFFD. A UTF-8 byte-order mark
//    at the very start is dropped (editors on other systems like to add one,
//    and it would otherwise stick to the text of entry 0).
QStringList ParseLanguageText(const QByteArray& bytes);

// The built-in English texts, identical to the shipped English.ln.
const QStringList& BuiltInEnglish();

// The name a language file gives itself (its entry LanguageName), for the language list; the
// file name when the file has no such entry. folder + "/" + fileName is read; only a plain name
// (IsPlainLanguageFileName) is opened.
QString LanguageDisplayName(const QString& folder, const QString& fileName);

// True for a name that can only address a file directly inside the Language
// folder: not empty, no "/", no NUL, and not "." or "..". The language name
// comes from the settings file, which anybody may edit, so it must not be able
// to point anywhere else.
bool IsPlainLanguageFileName(const QString& fileName);

// One main-menu item whose caption comes from the language file.
struct MenuCaption {
    int entry;              // language entry
    const char* objectName; // object name of the menu item (QAction)
};

// The menu items that take their caption from the language file, in the order
// the captions are applied.
const std::array<MenuCaption, 26>& MenuCaptionEntries();

enum class LanguageLoadStatus {
    Loaded,       // the file has every entry
    Short,        // the file has fewer than kLanguageEntryCount lines
    Empty,        // the file has no lines
    Missing,      // the file does not exist (or is not a regular file)
    Unreadable,   // the file exists but cannot be read
    RejectedName, // the name is not a plain file name in the Language folder
};

struct LanguageLoadResult {
    LanguageLoadStatus status = LanguageLoadStatus::Loaded;
    QString requestedName;  // the name that was asked for
    QString usedFile;       // full path the entries came from; empty = built-in English only
    int fileEntryCount = 0; // lines read from usedFile

    bool ok() const { return status == LanguageLoadStatus::Loaded; }
    // A one-line English description for the status bar; empty when ok().
    QString Describe() const;
};

// The texts of the current language.
//
// A missing entry never raises: any entry the loaded file does not have (a
// short or empty file, a missing file) is taken from the built-in English
// list, so start-up and every dialog go on with English words.
class LanguageStrings {
public:
    LanguageStrings() = default;

    // Loads folder + "/" + fileName. When the name is rejected or the file is
    // missing or unreadable, English.ln of the same folder is loaded instead
    // (and, when that fails too, the built-in English list); the result says
    // what happened to the file that was asked for.
    //
    // An empty file leaves the hint texts as they were and AppliesCaptions()
    // false: the menu keeps its current captions. Any other outcome refreshes
    // the hint texts and makes AppliesCaptions() true.
    LanguageLoadResult LoadLanguage(const QString& folder, const QString& fileName);

    // Entry i of the language; beyond the file's lines the built-in English
    // text; an empty text for a number that no language file has.
    QString LanguageText(int i) const;

    // Lines of the loaded file (0 before any load and after an empty file).
    int FileEntryCount() const { return static_cast<int>(entries_.size()); }

    // Whether the last load should replace the main-menu captions
    // (MenuCaptionEntries). False before any load and after an empty file.
    bool AppliesCaptions() const { return appliesCaptions_; }

    // The 13 hover-hint texts, or none before the first successful load.
    const QStringList& HintTexts() const { return hintTexts_; }

private:
    void Apply(const QStringList& entries);

    QStringList entries_;
    QStringList hintTexts_;
    bool appliesCaptions_ = false;
};

// The language the windows show now. Boxes made anywhere (the file-operation questions, the
// Lister's questions) take their words from it, so that no caller has to pass them along; the
// main window sets it on every load. GUI thread only. Before any load: built-in English.
const LanguageStrings& ActiveLanguage();
void SetActiveLanguage(const LanguageStrings& strings);
// Entry i of the active language.
QString ActiveText(int i);

} // namespace zev
