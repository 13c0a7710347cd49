#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zev {

// Default applications of the desktop: which program opens a file of a MIME type, found the way
// every freedesktop desktop finds it (mimeapps.list files in their order of precedence, then the
// applications that declare the type), and the command line its desktop entry asks for.
//
// Everything here reads files only; nothing is started. The folders come from the XDG
// environment variables as they are when a call is made, so tests can point them elsewhere.

// One application's desktop entry (the keys that opening a file needs).
struct DesktopEntry {
    QString Id;       // desktop-file id: "org.gnome.gedit.desktop"
    QString FilePath; // where the entry was read from
    QString Name;     // Name (the program's own words)
    QString Exec;     // the Exec key after unescaping of the string value
    QString Icon;
    QString TryExec;
    QString WorkingDirectory; // the Path key
    QStringList MimeTypes;
    bool Terminal = false;
    bool Hidden = false;
    bool NoDisplay = false;
};

// Reads a desktop entry. Nothing (and *error says why) when the file cannot be read, has no
// [Desktop Entry] group, is not of Type=Application or has no Exec key.
std::optional<DesktopEntry> ReadDesktopEntry(const QString& filePath, QString* error = nullptr);

// The folders searched, most important first.
QStringList XdgDataDirs();   // $XDG_DATA_HOME, then $XDG_DATA_DIRS
QStringList XdgConfigDirs(); // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
// The mimeapps.list files in their order of precedence (only the names; they need not exist):
// per config folder, then per data folder's applications/, each time the desktop-specific
// "<desktop>-mimeapps.list" files (from $XDG_CURRENT_DESKTOP) before "mimeapps.list".
QStringList MimeAppsListFiles();

// Finds the desktop entry of a desktop-file id in the applications/ folders ("a-b.desktop" may
// also be applications/a/b.desktop).
std::optional<DesktopEntry> FindDesktopEntry(const QString& id);

// The application that opens files of mimeType: the first installed default of the
// mimeapps.list files, then the added associations, then any application declaring the type;
// the type's parent types are asked in turn when the type itself has none. Nothing when no
// application can be found; *error then says so for people.
std::optional<DesktopEntry> DefaultApplication(const QString& mimeType, QString* error = nullptr);
// Every application that can open mimeType (for "Open With"), the default first, without
// removed associations, hidden entries or duplicates.
QList<DesktopEntry> ApplicationsFor(const QString& mimeType);

// The argument vector that starts entry on files (full paths). Field codes: %f and %u take the
// first file (as a path and as a file:// URL), %F and %U all of them, %i the icon, %c the name,
// %k the entry's file, %% a percent sign; deprecated codes vanish. When Exec names no file
// code, the files follow the command. Terminal entries run inside the terminal emulator
// (x-terminal-emulator, $TERMINAL or xterm). Empty with *error when Exec cannot be split
// (an open quote, for example).
QStringList ExpandExec(const DesktopEntry& entry, const QStringList& files, QString* error = nullptr);

// Splits an Exec value into arguments as the desktop libraries do: double quotes (inside them
// \" \` \$ \\ stand for the character), single quotes (everything literal up to the next one),
// a backslash outside quotes for the next character. Nothing when a quote is left open.
std::optional<QStringList> SplitExecLine(const QString& exec);

// True for a file the program starts itself instead of handing it to an application: a regular
// file with the owner's execute bit that is an ELF binary or a "#!" script. Takes the real bytes
// of the path.
bool IsDirectExecutable(const QByteArray& nativePath);

// Starts argv (real bytes; argv[0] looked up in PATH when it has no "/") in workDir without
// waiting for it; the program is not a child of ours afterwards (no zombie is left).
bool StartDetachedNative(const QList<QByteArray>& argv, const QByteArray& workDir, QString* error = nullptr);

} // namespace zev
