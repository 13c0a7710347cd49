/*
 * Looks up desktop applications the freedesktop way, and starts programs. XDG data and config
 * folders give the mimeapps.list files and the applications folders. ApplicationsFor builds the
 * ordered list of applications for a MIME type and its parents: defaults first, then added
 * associations minus removals, then entries that declare the type. ExpandExec turns an entry's
 * Exec line into an argument list, filling in field codes and wrapping it in a terminal when
 * asked. StartDetachedNative runs that list as a process with no parent, reporting a failed exec
 * through a pipe.
 */
#include "platform/default_apps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {
namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Empty parts are dropped, so "a::b" gives two folders.
QStringList SplitPathList(const QString& value) {
    QStringList out;
    for (const QString& part : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out.append(QDir::cleanPath(part));
    return out;
}

// String values of desktop entries escape a few characters with a backslash.
QString UnescapeString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the end is kept, and an unknown escape keeps both characters.
        // Example: "a\sb" gives "a b", while "\q" stays "\q".
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        default:
            out.append(QLatin1Char('\\'));
            out.append(n);
        }
    }
    return out;
}

// "a;b\;c;" -> a, b;c
QStringList SplitStringList(const QString& value) {
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // "\;" is resolved here, before UnescapeString sees the item. Empty items are dropped, so
        // ";;" gives an empty list.
        if (c == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char(';')) {
            cur.append(QLatin1Char(';'));
            ++i;
        } else if (c == QLatin1Char(';')) {
            if (!cur.isEmpty())
                out.append(UnescapeString(cur));
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    if (!cur.isEmpty())
        out.append(UnescapeString(cur));
    return out;
}

// Only the exact word "true" counts; "True" or "1" read as false.
bool ParseBool(const QString& v) { return v.trimmed() == QLatin1String("true"); }

// Groups of a mimeapps.list file: group name -> (MIME type -> desktop ids).
using MimeGroups = QHash<QString, QHash<QString, QStringList>>;

// Lines before the first header are ignored, since the group is empty then. A later key in the
// same group overwrites an earlier one, and a repeated header adds to the same group.
MimeGroups ReadMimeApps(const QString& file) {
    MimeGroups groups;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return groups;
    QString group;
    // mimeapps.list files are small; a bound keeps a strange one from eating memory.
    const QByteArray data = f.read(4 << 20);
    for (const QByteArray& raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || group.isEmpty())
            continue;
        groups[group][line.left(eq).trimmed()] = SplitStringList(line.mid(eq + 1).trimmed());
    }
    return groups;
}

// Lower case matches the "<desktop>-mimeapps.list" file names built below.
QStringList CurrentDesktops() {
    QStringList out;
    for (const QString& d : Env("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out.append(d.toLower());
    return out;
}

// The type itself, then its aliases' canonical name and its ancestors, nearest first.
QStringList TypeAndParents(const QString& mimeType) {
    // The requested name stays first even when the database does not know it; an alias then adds
    // its canonical name.
    QStringList out{mimeType};
    QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mimeType);
    if (t.isValid()) {
        if (!out.contains(t.name()))
            out.append(t.name());
        for (const QString& p : t.allAncestors())
            if (!out.contains(p))
                out.append(p);
    }
    return out;
}

// A relative TryExec is searched on PATH; an absolute one must be an executable file.
bool Installed(const DesktopEntry& e) {
    if (e.Hidden)
        return false;
    if (!e.TryExec.isEmpty()) {
        const QString tryExec = e.TryExec;
        if (QDir::isAbsolutePath(tryExec) ? !QFileInfo(tryExec).isExecutable()
                                          : QStandardPaths::findExecutable(tryExec).isEmpty())
            return false;
    }
    return true;
}

// Every desktop entry of the applications folders that declares mimeType, in folder order.
QList<DesktopEntry> DeclaringApplications(const QString& mimeType) {
    QList<DesktopEntry> out;
    QSet<QString> seen;
    // Each applications folder is walked as a queue, so nested folders are read after their
    // parent's files. Example id: "kde/foo.desktop" becomes "kde-foo.desktop". An id is marked
    // seen before its file is read, so an earlier folder's entry hides later ones even when it
    // fails to parse or does not declare the type.
    for (const QString& dir : XdgDataDirs()) {
        const QString apps = dir + QStringLiteral("/applications");
        QList<QString> stack{apps};
        while (!stack.isEmpty()) {
            const QString d = stack.takeFirst();
            const QFileInfoList items = QDir(d).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                              QDir::Name);
            for (const QFileInfo& fi : items) {
                if (fi.isDir()) {
                    stack.append(fi.filePath());
                    continue;
                }
                if (!fi.fileName().endsWith(QLatin1String(".desktop")))
                    continue;
                QString id = fi.filePath().mid(apps.size() + 1);
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id))
                    continue; // an earlier folder's entry of the same id hides this one
                seen.insert(id);
                auto e = ReadDesktopEntry(fi.filePath());
                if (!e || !e->MimeTypes.contains(mimeType))
                    continue;
                e->Id = id;
                out.append(*e);
            }
        }
    }
    return out;
}

} // namespace

// The data home comes first, then XDG_DATA_DIRS or its defaults; paths are cleaned and duplicates
// dropped, keeping order.
QStringList XdgDataDirs() {
    QStringList out;
    QString home = Env("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    out.append(QDir::cleanPath(home));
    QString dirs = Env("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : SplitPathList(dirs))
        if (!out.contains(d))
            out.append(d);
    return out;
}

// Same rules as XdgDataDirs, for configuration folders.
QStringList XdgConfigDirs() {
    QStringList out;
    QString home = Env("XDG_CONFIG_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.config");
    out.append(QDir::cleanPath(home));
    QString dirs = Env("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString& d : SplitPathList(dirs))
        if (!out.contains(d))
            out.append(d);
    return out;
}

// Precedence order: config folders, then each data folder's applications folder; within a folder,
// desktop-specific files come before the generic one. Example: XDG_CURRENT_DESKTOP "KDE:GNOME"
// gives kde-mimeapps.list, gnome-mimeapps.list, then mimeapps.list. The files need not exist;
// ReadMimeApps gives empty groups for those.
QStringList MimeAppsListFiles() {
    QStringList folders = XdgConfigDirs();
    for (const QString& d : XdgDataDirs())
        folders.append(d + QStringLiteral("/applications"));
    const QStringList desktops = CurrentDesktops();
    QStringList out;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            out.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        out.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return out;
}

std::optional<DesktopEntry> ReadDesktopEntry(const QString& filePath, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<DesktopEntry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(filePath, f.errorString()));
    // At most 1 MiB is read.
    const QByteArray data = f.read(1 << 20);
    bool inGroup = false;
    bool sawGroup = false;
    QHash<QString, QString> keys;
    for (const QByteArray& raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Any header switches groups, so keys of other groups such as actions are skipped.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first occurrence of a key wins. Localized keys such as Name[de] are distinct keys
        // and stay unused.
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    if (!sawGroup)
        return fail(QStringLiteral("%1: not a desktop entry").arg(filePath));
    // A missing Type is taken as Application.
    if (keys.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
        return fail(QStringLiteral("%1: not an application").arg(filePath));
    DesktopEntry e;
    e.FilePath = filePath;
    // The file name is only a default id; the lookups below set the id they found it under.
    e.Id = QFileInfo(filePath).fileName();
    e.Name = UnescapeString(keys.value(QStringLiteral("Name")));
    e.Exec = UnescapeString(keys.value(QStringLiteral("Exec")));
    e.Icon = UnescapeString(keys.value(QStringLiteral("Icon")));
    e.TryExec = UnescapeString(keys.value(QStringLiteral("TryExec")));
    e.WorkingDirectory = UnescapeString(keys.value(QStringLiteral("Path")));
    e.MimeTypes = SplitStringList(keys.value(QStringLiteral("MimeType")));
    e.Terminal = ParseBool(keys.value(QStringLiteral("Terminal")));
    e.Hidden = ParseBool(keys.value(QStringLiteral("Hidden")));
    e.NoDisplay = ParseBool(keys.value(QStringLiteral("NoDisplay")));
    if (e.Exec.trimmed().isEmpty())
        return fail(QStringLiteral("%1: the entry has no command (Exec)").arg(filePath));
    return e;
}

std::optional<DesktopEntry> FindDesktopEntry(const QString& id) {
    // Refusing "/" and a leading dot keeps the id inside the applications folder.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return std::nullopt;
    for (const QString& dir : XdgDataDirs()) {
        const QString apps = dir + QStringLiteral("/applications/");
        QString candidate = apps + id;
        if (!QFileInfo::exists(candidate)) {
            // "kde-foo.desktop" may live as kde/foo.desktop: try each dash as a folder separator,
            // leftmost first.
            candidate.clear();
            QString rel = id;
            // Only one dash is replaced per try: "a-b-c" tries "a/b-c" and then "a-b/c", never
            // "a/b/c". A dash at position 0 is never tried.
            for (qsizetype i = rel.indexOf(QLatin1Char('-')); i > 0; i = rel.indexOf(QLatin1Char('-'), i + 1)) {
                QString tryRel = rel;
                tryRel[i] = QLatin1Char('/');
                if (QFileInfo::exists(apps + tryRel)) {
                    candidate = apps + tryRel;
                    break;
                }
            }
            if (candidate.isEmpty())
                continue;
        }
        auto e = ReadDesktopEntry(candidate);
        // An entry that cannot be read in one folder lets the search go on in later folders.
        if (!e)
            continue;
        e->Id = id;
        return e;
    }
    return std::nullopt;
}

// For each type, nearest first, the order is defaults from every file, then added associations,
// then applications that declare the type. Each id enters once, and entries that are not installed
// are skipped. Removals collected from a file hide ids in the files after it and in the declaring
// applications. The set is kept across types, so a removal under a nearer type also hides that id
// under its parents.
QList<DesktopEntry> ApplicationsFor(const QString& mimeType) {
    QList<DesktopEntry> out;
    QSet<QString> ids;
    QSet<QString> removed;
    auto add = [&](const DesktopEntry& e) {
        if (ids.contains(e.Id) || removed.contains(e.Id) || !Installed(e))
            return;
        ids.insert(e.Id);
        out.append(e);
    };
    const QStringList files = MimeAppsListFiles();
    QList<MimeGroups> lists;
    for (const QString& f : files)
        lists.append(ReadMimeApps(f));
    for (const QString& type : TypeAndParents(mimeType)) {
        // Defaults first, in precedence order.
        for (const MimeGroups& g : lists)
            for (const QString& id : g.value(QStringLiteral("Default Applications")).value(type))
                if (auto e = FindDesktopEntry(id))
                    add(*e);
        // Added associations; a removal in a more important file hides the entry from less
        // important ones.
        for (const MimeGroups& g : lists) {
            for (const QString& id : g.value(QStringLiteral("Added Associations")).value(type))
                if (auto e = FindDesktopEntry(id))
                    add(*e);
            for (const QString& id : g.value(QStringLiteral("Removed Associations")).value(type))
                removed.insert(id);
        }
        for (const DesktopEntry& e : DeclaringApplications(type))
            add(e);
    }
    return out;
}

// The first application in ApplicationsFor's order.
std::optional<DesktopEntry> DefaultApplication(const QString& mimeType, QString* error) {
    const QList<DesktopEntry> apps = ApplicationsFor(mimeType);
    if (apps.isEmpty()) {
        if (error)
            *error = QStringLiteral("No application is set up to open files of type %1.").arg(mimeType);
        return std::nullopt;
    }
    return apps.first();
}

namespace {

// One word of an Exec line; quoted when any part of it was in quotes.
struct ExecWord {
    QString text;
    // Set by any quote in the word, even an empty pair, which still makes a word.
    bool quoted = false;
};

// An unclosed quote returns nullopt. Only spaces and tabs separate words. A backslash at the very
// end is kept as text. Example: sh -c 'echo "$1"' sh %f gives sh, -c, the quoted word echo "$1",
// sh, %f.
std::optional<std::vector<ExecWord>> SplitExecWords(const QString& exec) {
    // As the desktop libraries split it (a shell's word rules without expansions): double
    // quotes with \" \` \$ \\ inside, single quotes taking everything up to the next single
    // quote literally, and a backslash outside quotes taking the next character as it is.
    // Entries like  sh -c 'echo "$1"' sh %f  are common and must reach sh as three words.
    std::vector<ExecWord> out;
    ExecWord cur;
    bool haveArg = false;
    QChar quote; // the open quote, null when none
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quote == QLatin1Char('\'')) {
            if (c == QLatin1Char('\''))
                quote = QChar();
            else
                cur.text.append(c);
            continue;
        }
        if (quote == QLatin1Char('"')) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                const QChar n = exec.at(i + 1);
                if (n == QLatin1Char('"') || n == QLatin1Char('`') || n == QLatin1Char('$') ||
                    n == QLatin1Char('\\')) {
                    cur.text.append(n);
                    ++i;
                    continue;
                }
            }
            if (c == QLatin1Char('"')) {
                quote = QChar();
                continue;
            }
            cur.text.append(c);
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur.quoted = true;
            haveArg = true;
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            cur.text.append(exec.at(++i));
            haveArg = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (haveArg)
                out.push_back(cur);
            cur = ExecWord{};
            haveArg = false;
        } else {
            cur.text.append(c);
            haveArg = true;
        }
    }
    if (!quote.isNull())
        return std::nullopt;
    if (haveArg)
        out.push_back(cur);
    return out;
}

} // namespace

// The quoted flags are dropped; only the words remain.
std::optional<QStringList> SplitExecLine(const QString& exec) {
    const auto words = SplitExecWords(exec);
    if (!words)
        return std::nullopt;
    QStringList out;
    for (const ExecWord& w : *words)
        out.append(w.text);
    return out;
}

QStringList ExpandExec(const DesktopEntry& entry, const QStringList& files, QString* error) {
    const auto words = SplitExecWords(entry.Exec);
    std::optional<QStringList> parts;
    if (words) {
        parts.emplace();
        for (const ExecWord& w : *words)
            parts->append(w.text);
    }
    // Either an unclosed quote or a line with no words gives the error and an empty list.
    if (!parts || parts->isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: the command line of the entry cannot be read (Exec=%2)")
                         .arg(entry.FilePath, entry.Exec);
        return {};
    }
    QStringList urls;
    for (const QString& f : files)
        urls.append(QUrl::fromLocalFile(f).toString(QUrl::FullyEncoded));
    QStringList argv;
    bool usedFiles = false;
    for (qsizetype k = 0; k < parts->size(); ++k) {
        const QString& part = parts->at(k);
        // Field codes belong outside quotes: a file name put into a quoted word (often a shell
        // script, as in sh -c '...') would become part of that script, so such a word stays
        // as it is written.
        if ((*words)[size_t(k)].quoted) {
            argv.append(part);
            continue;
        }
        // Codes that stand alone expand into whole arguments.
        if (part == QLatin1String("%F") || part == QLatin1String("%U")) {
            argv.append(part == QLatin1String("%F") ? files : urls);
            usedFiles = true;
            continue;
        }
        // A lone %i becomes two arguments, or none when the entry has no icon.
        if (part == QLatin1String("%i")) {
            if (!entry.Icon.isEmpty())
                argv << QStringLiteral("--icon") << entry.Icon;
            continue;
        }
        QString arg;
        bool dropArg = false;
        // Inside a word, %f and %u take only the first file. Example: "--file=%f" with files "/a"
        // and "/b" gives "--file=/a", and "/b" is not passed.
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part.at(i);
            if (c != QLatin1Char('%') || i + 1 == part.size()) {
                arg.append(c);
                continue;
            }
            const QChar code = part.at(++i);
            switch (code.unicode()) {
            case '%': arg.append(QLatin1Char('%')); break;
            case 'f':
            case 'F':
                usedFiles = true;
                if (files.isEmpty())
                    dropArg = part.size() == 2;
                else
                    arg.append(files.first());
                break;
            case 'u':
            case 'U':
                usedFiles = true;
                if (urls.isEmpty())
                    dropArg = part.size() == 2;
                else
                    arg.append(urls.first());
                break;
            case 'c': arg.append(entry.Name); break;
            case 'k': arg.append(entry.FilePath); break;
            default: break; // deprecated and unknown codes vanish
            }
        }
        // A word that was only a two-character code and expanded to nothing, such as "%c" with no
        // Name or a deprecated "%d", is left out.
        if (!dropArg && !(arg.isEmpty() && part.size() == 2 && part.startsWith(QLatin1Char('%'))))
            argv.append(arg);
    }
    // When the line names no file code, the files go at the end.
    if (!usedFiles)
        argv.append(files);
    if (argv.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: the command line of the entry is empty").arg(entry.FilePath);
        return {};
    }
    if (entry.Terminal) {
        // The terminal is searched as x-terminal-emulator, then $TERMINAL, then xterm; the result
        // is terminal, -e, then the program's arguments.
        QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty() && !Env("TERMINAL").isEmpty())
            terminal = QStandardPaths::findExecutable(Env("TERMINAL"));
        if (terminal.isEmpty())
            terminal = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        if (terminal.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 must run in a terminal, and no terminal emulator was found.")
                             .arg(entry.Name.isEmpty() ? entry.Id : entry.Name);
            return {};
        }
        argv.prepend(QStringLiteral("-e"));
        argv.prepend(terminal);
    }
    return argv;
}

// A regular file with the owner's execute bit that starts with the ELF magic or "#!". A read of
// fewer than four bytes can still pass as a script.
bool IsDirectExecutable(const QByteArray& nativePath) {
    struct stat st{};
    if (::stat(nativePath.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return false;
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

bool StartDetachedNative(const QList<QByteArray>& argv, const QByteArray& workDir, QString* error) {
    if (argv.isEmpty() || argv.first().isEmpty()) {
        if (error)
            *error = QStringLiteral("No program to start");
        return false;
    }
    // Everything exec needs is made before the fork: between fork and exec only
    // async-signal-safe calls are allowed in a threaded program.
    QList<QByteArray> args = argv;
    std::vector<char*> raw;
    for (QByteArray& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    QByteArray dir = workDir;
    int pipeFds[2];
    // O_CLOEXEC closes the grandchild's write end when exec succeeds, so the parent's read then
    // sees end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Two forks: the middle child exits at once and is reaped here, so the program is adopted
    // by init. The grandchild reports a failed exec through the pipe (closed on success).
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
                const int e = errno;
                (void)!::write(pipeFds[1], &e, sizeof e);
                ::_exit(127);
            }
            ::execvp(raw[0], raw.data());
            const int e = errno;
            (void)!::write(pipeFds[1], &e, sizeof e);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end first; otherwise the read below could never see end of file.
    // waitpid is retried when a signal interrupts it.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execErrno = 0;
    ssize_t n;
    // The read ends with 0 bytes on a successful exec, or with the errno the grandchild wrote when
    // chdir or exec failed.
    while ((n = ::read(pipeFds[0], &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    // A failure is an errno from the pipe, or a middle child that did not exit with 0, as when the
    // second fork fails. With no errno received, ECHILD is reported.
    if (n == ssize_t(sizeof execErrno) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2")
                         .arg(QFile::decodeName(argv.first()),
                              QString::fromLocal8Bit(std::strerror(execErrno ? execErrno : ECHILD)));
        return false;
    }
    return true;
}

} // namespace zev
