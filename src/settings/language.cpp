/*
 * Turns language files, one text per line, into the string table that menus, hints and labels
 * read, and keeps one active table for the program. ReadLanguageFile checks the name's target on
 * disk, splits the bytes with ParseLanguageText and grades the result as missing, unreadable,
 * empty, short or loaded. LoadLanguage maps that grade onto what the table holds, falling back to
 * the default file in the same folder and then to the compiled-in list. LanguageText resolves each
 * index at lookup time: file text first, then the extra built-in text, then BuiltInEnglish, so a
 * short table still answers every index below kLanguageEntryCount. The active table is a
 * function-local static that SetActiveLanguage replaces wholesale.
 */
#include "settings/language.h"
#include "settings/language_extra.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zev {

namespace {

// The first block of entries.
constexpr int kFirstBlockCount = 105;

// The shipped English.ln, line by line (with the later entries below). A test keeps the two
// identical.
constexpr const char* kBuiltInEnglish[kFirstBlockCount] = {
    /*   0 */ "File",
    /*   1 */ "Exit",
    /*   2 */ "Processing: ",
    /*   3 */ "Selection",
    /*   4 */ "Options",
    /*   5 */ "Configuration",
    /*   6 */ "Help",
    /*   7 */ "About...",
    /*   8 */ "Font",
    /*   9 */ "External programs",
    /*  10 */ "Use the program",
    /*  11 */ "Auto search",
    /*  12 */ "Screen",
    /*  13 */ "Quick info",
    /*  14 */ "Programs",
    /*  15 */ "All files",
    /*  16 */ "Delay (s)",
    /*  17 */ "Apply",
    /*  18 */ "OK",
    /*  19 */ "Cancel",
    /*  20 */ "Show the file-type icon strip",
    /*  21 */ "Minimise to the tray",
    /*  22 */ "Main window",
    /*  23 */ "File names",
    /*  24 */ "Path",
    /*  25 */ "The program was not found. Please enter its path by hand.",
    /*  26 */ "ZEV Vedovarov",
    /*  27 */ "Directories cannot be created inside an archive.",
    /*  28 */ "Language",
    /*  29 */ "Choose a language",
    /*  30 */ "Back",
    /*  31 */ "Up one level",
    /*  32 */ "Forward",
    /*  33 */ "Delete to the trash (with Shift: delete permanently)",
    /*  34 */ "Make a new directory",
    /*  35 */ "Go to this folder or drive",
    /*  36 */ "Double-click to open, Ctrl+click to select",
    /*  37 */ "Move the item from the other panel here",
    /*  38 */ "Copy the item from the other panel here",
    /*  39 */ "Move the selected items here",
    /*  40 */ "Copy the selected items here",
    /*  41 */ "Show the first file of this type",
    /*  42 */ "Click to unselect, right-click to open its folder",
    /*  43 */ "Show hints",
    /*  44 */ "View...",
    /*  45 */ "Compression...",
    /*  46 */ "Decompression...",
    /*  47 */ "Pack into the archive:",
    /*  48 */ "Archive type",
    /*  49 */ "RAR",
    /*  50 */ "Extract to:",
    /*  51 */ "Extract each archive into a folder of its own",
    /*  52 */ "Copy file to clipboard",
    /*  53 */ "Copy path to clipboard",
    /*  54 */ "Skin",
    /*  55 */ "Mark",
    /*  56 */ "Select group...",
    /*  57 */ "Unselect group...",
    /*  58 */ "Select All",
    /*  59 */ "Unselect All",
    /*  60 */ "Invert selection",
    /*  61 */ "Unselect All selection",
    /*  62 */ "Folder",
    /*  63 */ "Write the changed file back into its archive? ",
    /*  64 */ "The rar packer failed with exit code ",
    /*  65 */ "Files taken from archives are still open and will not be written back. Close anyway?",
    /*  66 */ "The directory could not be created.",
    /*  67 */ "Extract and open this archive member? ",
    /*  68 */ "File mask",
    /*  69 */ "Enter a mask, for example *.txt:",
    /*  70 */ "A folder cannot be copied into itself.",
    /*  71 */ "A folder cannot be copied into one of its own subfolders.",
    /*  72 */ "Overwrite the existing item?",
    /*  73 */ "A folder cannot be moved into itself.",
    /*  74 */ "A folder cannot be moved into one of its own subfolders.",
    /*  75 */ "Delete?",
    /*  76 */ "selected items",
    /*  77 */
    "Your display is not in 32-bit colour mode. ZEV Vedovarov needs 32-bit colour (24-bit on Linux).",
    /*  78 */ "Name of the new directory:",
    /*  79 */ "Fire effect",
    /*  80 */ "-",
    /*  81 */ "-",
    /*  82 */ "-",
    /*  83 */ "-",
    /*  84 */ "-",
    /*  85 */ "-",
    /*  86 */ "-",
    /*  87 */ "Command",
    /*  88 */ "Copy",
    /*  89 */ "Move",
    /*  90 */ "Make dir",
    /*  91 */ "Delete",
    /*  92 */ "The text has been changed. Save it?",
    /*  93 */ "-",
    /*  94 */ "-",
    /*  95 */ "Delete f",
    /*  96 */ "Email... ",
    /*  97 */ "-",
    /*  98 */ "-",
    /*  99 */ "Change...",
    /* 100 */ "System font",
    /* 101 */ "Built-in font",
    /* 102 */ "Character set",
    /* 103 */ "Size",
    /* 104 */ "The drive is not ready.",
};

// Later entries by number; the lines between the blocks are "-".
struct LaterEntry {
    int index;
    const char* text;
};
// Each index must be below kLanguageEntryCount, because BuiltInEnglish writes it into a list
// padded to that size; if two entries share an index, the later one wins.
constexpr LaterEntry kBuiltInEnglishLater[] = {
    {entry::LanguageName, "English"},
    {entry::Yes, "Yes"},
    {entry::No, "No"},
    {entry::All, "All"},
    {entry::NoToAll, "No To All"},
    {entry::LabelBack, "back"},
    {entry::LabelUp, "Up"},
    {entry::LabelForward, "forward"},
    {entry::LabelMake, "make"},
    {entry::LabelDelete, "delete"},
    {entry::FaceMove, "move"},
    {entry::FaceCopy, "copy"},
    {entry::Packer, "Packer (rar)"},
    {entry::PictureConverter, "Picture converter (ImageMagick)"},
    {entry::DeleteToTrash, "Moved to the trash."},
    {entry::DeleteForGood, "Deleted for good: it cannot be restored."},
};

// What reading one language file gave.
struct FileRead {
    // Missing by default, which is also what a FileRead that was never read reports; lines stay
    // empty unless the file was opened.
    LanguageLoadStatus status = LanguageLoadStatus::Missing;
    QString path;
    QStringList lines;
};

// Grades by line count: no lines is Empty, fewer than kLanguageEntryCount is Short, otherwise
// Loaded. A three-line file, for example, comes back Short with its three lines. The path is
// filled in even when the file is missing.
FileRead ReadLanguageFile(const QString& folder, const QString& fileName) {
    FileRead read;
    read.path = QDir(folder).filePath(fileName);
    const QFileInfo info(read.path);
    // Only regular files: a directory, a FIFO or a device would fail to read or
    // block start-up.
    if (!info.exists() || !info.isFile()) {
        read.status = LanguageLoadStatus::Missing;
        return read;
    }
    QFile file(read.path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.status = LanguageLoadStatus::Unreadable;
        return read;
    }
    read.lines = ParseLanguageText(file.readAll());
    if (read.lines.isEmpty())
        read.status = LanguageLoadStatus::Empty;
    else if (read.lines.size() < kLanguageEntryCount)
        read.status = LanguageLoadStatus::Short;
    else
        read.status = LanguageLoadStatus::Loaded;
    return read;
}

} // namespace

// Splits the bytes into UTF-8 lines and stops at the first NUL byte, ignoring everything after it.
// For example, "A\r\nB\rC\n" gives A, B, C, because a final line end adds no empty line, while
// "A\n\nB" gives A, an empty line, then B. Empty input, or input that is only the byte-order mark,
// gives an empty list.
QStringList ParseLanguageText(const QByteArray& bytes) {
    QStringList lines;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // A byte-order mark is not text of entry 0.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        p += 3;
    // The outer and inner tests both stop at NUL, so a NUL inside a line ends that line and the
    // whole parse.
    while (p < end && *p != '\0') {
        const char* const start = p;
        while (p < end && *p != '\0' && *p != '\n' && *p != '\r')
            ++p;
        lines.append(QString::fromUtf8(start, p - start));
        // One line end: CR LF, or a lone CR, or a lone LF.
        if (p < end && *p == '\r') {
            ++p;
            if (p < end && *p == '\n')
                ++p;
        } else if (p < end && *p == '\n') {
            ++p;
        }
    }
    return lines;
}

// Built once, on the first call: the 105 first-block texts, then "-" up to kLanguageEntryCount,
// then each later entry written at its own index. Every call after that returns the same list.
const QStringList& BuiltInEnglish() {
    static const QStringList list = [] {
        QStringList l;
        l.reserve(kLanguageEntryCount);
        for (const char* text : kBuiltInEnglish)
            l.append(QString::fromUtf8(text));
        while (l.size() < kLanguageEntryCount)
            l.append(QStringLiteral("-"));
        for (const LaterEntry& e : kBuiltInEnglishLater)
            l[e.index] = QString::fromUtf8(e.text);
        return l;
    }();
    return list;
}

// Returns the file's LanguageName line, trimmed; a line "  Name  " shows as "Name". It returns
// fileName itself when the name is not plain, when the file has too few lines (which also covers
// missing, unreadable and empty files), or when the entry is blank or "-".
QString LanguageDisplayName(const QString& folder, const QString& fileName) {
    if (!IsPlainLanguageFileName(fileName))
        return fileName;
    const FileRead read = ReadLanguageFile(folder, fileName);
    if (read.lines.size() <= entry::LanguageName)
        return fileName;
    const QString name = read.lines.at(entry::LanguageName).trimmed();
    return name.isEmpty() || name == QLatin1String("-") ? fileName : name;
}

namespace {
// The table lives in a function-local static, so it is constructed on first use rather than during
// static initialisation; the three functions below are its only access.
LanguageStrings& ActiveLanguageStore() {
    static LanguageStrings active;
    return active;
}
} // namespace

const LanguageStrings& ActiveLanguage() {
    return ActiveLanguageStore();
}

// Replaces the whole active table by assignment, hint texts and caption flag included.
void SetActiveLanguage(const LanguageStrings& strings) {
    ActiveLanguageStore() = strings;
}

QString ActiveText(int i) {
    return ActiveLanguageStore().LanguageText(i);
}

// Accepts only a single, non-empty name: "." and "..", any '/' and an embedded NUL are rejected
// before anything is looked up on disk.
bool IsPlainLanguageFileName(const QString& fileName) {
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..") &&
           !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(u'\0'));
}

// Each pair is a table index and a menu item's object name. The names are matched as written, so
// they must stay exactly as listed; an index may appear only once per caption.
const std::array<MenuCaption, 26>& MenuCaptionEntries() {
    static constexpr std::array<MenuCaption, 26> captions{{
        {96, "Email1"},
        {0, "File1"},
        {1, "Exit1"},
        {44, "View1"},
        {4, "Options"},
        {45, "Compression1"},
        {46, "Deompression1"},
        {52, "Copyfiletoclipboard1"},
        {53, "Copy1"},
        {5, "Configuration1"},
        {6, "Help1"},
        {7, "About1"},
        {8, "Font1"},
        {55, "Mark1"},
        {56, "Selectgroup1"},
        {57, "Unselectgroup1"},
        {58, "Selectgroup2"},
        {59, "UnselectAll1"},
        {61, "UnselectAllselection1"},
        {60, "Invertselection1"},
        {87, "ommand"},
        {88, "opy1"},
        {89, "Move11"},
        {90, "Makedir1"},
        {91, "Delete1"},
        {95, "Deletef1"},
    }};
    return captions;
}

// Gives an empty string for Loaded and one message per other status. A Short file with 80 lines,
// for example, reads "has only 80 of N lines", where N is kLanguageEntryCount. The final return
// covers values outside the enum.
QString LanguageLoadResult::Describe() const {
    switch (status) {
    case LanguageLoadStatus::Loaded:
        return {};
    case LanguageLoadStatus::Short:
        return QStringLiteral(
                   "Language file %1 has only %2 of %3 lines; the missing texts are shown in English.")
            .arg(requestedName)
            .arg(fileEntryCount)
            .arg(kLanguageEntryCount);
    case LanguageLoadStatus::Empty:
        return QStringLiteral("Language file %1 is empty; texts are shown in English.").arg(requestedName);
    case LanguageLoadStatus::Missing:
        return QStringLiteral("Language file %1 was not found; English is used.").arg(requestedName);
    case LanguageLoadStatus::Unreadable:
        return QStringLiteral("Language file %1 cannot be read; English is used.").arg(requestedName);
    case LanguageLoadStatus::RejectedName:
        return QStringLiteral(
                   "Language setting \"%1\" is not a file in the Language folder; English is used.")
            .arg(requestedName);
    }
    return {};
}

// The requested name is recorded whatever happens, and the name check runs before any disk access.
// Loaded and Short files are applied as read, and entries they lack resolve through LanguageText.
LanguageLoadResult LanguageStrings::LoadLanguage(const QString& folder, const QString& fileName) {
    LanguageLoadResult result;
    result.requestedName = fileName;

    FileRead read;
    if (IsPlainLanguageFileName(fileName)) {
        read = ReadLanguageFile(folder, fileName);
    } else {
        read.status = LanguageLoadStatus::RejectedName;
    }
    result.status = read.status;

    switch (read.status) {
    case LanguageLoadStatus::Loaded:
    case LanguageLoadStatus::Short:
        result.usedFile = read.path;
        result.fileEntryCount = static_cast<int>(read.lines.size());
        Apply(read.lines);
        return result;
    // Unlike the fallback below, an empty file turns caption updates off, so the captions and
    // hints already shown stay; usedFile still names the empty file.
    case LanguageLoadStatus::Empty:
        // The menu keeps its captions and the hints keep their texts; every
        // entry now comes from the built-in list.
        result.usedFile = read.path;
        entries_.clear();
        appliesCaptions_ = false;
        return result;
    case LanguageLoadStatus::Missing:
    case LanguageLoadStatus::Unreadable:
    case LanguageLoadStatus::RejectedName:
        break;
    }

    // Fall back to the shipped English file, and to the compiled-in copy of it
    // when that is not usable either.
    QStringList fallback;
    // When the requested file is the default file itself, it is not read a second time. Any
    // non-empty default file is accepted, even a short one. If the fallback fails, usedFile and
    // fileEntryCount stay unset, and status still reports the requested file's problem.
    if (fileName != QLatin1String(kDefaultLanguageFile)) {
        FileRead english = ReadLanguageFile(folder, QLatin1String(kDefaultLanguageFile));
        if (!english.lines.isEmpty()) {
            result.usedFile = english.path;
            result.fileEntryCount = static_cast<int>(english.lines.size());
            fallback = english.lines;
        }
    }
    // With an empty fallback, every index resolves through the built-in texts, but captions are
    // still applied, unlike the Empty case.
    Apply(fallback);
    return result;
}

// entries_ must be assigned first, because the hint texts are filled through LanguageText, which
// reads entries_. The hints are cached here, once per Apply.
void LanguageStrings::Apply(const QStringList& entries) {
    entries_ = entries;
    appliesCaptions_ = true;
    hintTexts_.clear();
    for (int h = 0; h < kHintCount; ++h)
        hintTexts_.append(LanguageText(kFirstHintEntry + h));
}

// Resolves in order: file text, then extra built-in text, then BuiltInEnglish, then an empty
// string. With 50 file lines, for example, index 60 gives its extra text if it has one, else the
// built-in English entry 60. A non-extra entry that the file leaves empty stays empty, and a
// negative or too-large index with no extra text gives an empty string.
QString LanguageStrings::LanguageText(int i) const {
    // An extra entry the file leaves empty (an older file padded to reach later entries)
    // reads as its built-in text.
    const char* extra = BuiltInExtraText(i);
    if (i >= 0 && i < entries_.size() && !(extra != nullptr && entries_.at(i).isEmpty()))
        return entries_.at(i);
    if (extra != nullptr)
        return QString::fromUtf8(extra);
    if (i >= 0 && i < kLanguageEntryCount)
        return BuiltInEnglish().at(i);
    return {};
}

} // namespace zev
