#pragma once

// A path typed by the user (the path edit, Ctrl+L) turned into a place to show: "~" and
// environment variables expanded, relative to the side's folder, "." and ".." resolved; a
// folder or a path through an archive opens as it is, a file opens its folder with the cursor
// on it.

#include <QString>

#include <functional>

namespace zev {

struct TypedPathTarget {
    bool Found = false;
    QString Folder;     // ends in "/": a folder on disk or a folder of an archive
    QString SelectName; // the file to put the cursor on (empty: the first row)
    QString Expanded;   // the path as understood, for the message when it was not found
};

// Looks up variables ("$HOME", "${XDG_DATA_HOME}"); unset ones expand to nothing, as in a shell.
using EnvironmentLookup = std::function<QString(const QString& name)>;

// "~" and "~/x" become the home folder; "$NAME" and "${NAME}" their values. Nothing else of a
// shell happens (no commands, no globbing): the text only ever names a path.
QString ExpandTypedPath(const QString& text, const QString& home, const EnvironmentLookup& env);

// Resolves text against the side's folder currentFolder (a folder path ending in "/", an
// archive folder path, or "Drive", which leaves relative paths relative to "/").
TypedPathTarget ResolveTypedPath(const QString& text, const QString& currentFolder);
TypedPathTarget ResolveTypedPath(const QString& text, const QString& currentFolder, const QString& home,
                                 const EnvironmentLookup& env);

// Folder names below the folder part of text that start with its last part, for completion
// (full paths, ending in "/"); at most limit of them, sorted.
QStringList CompleteTypedFolder(const QString& text, const QString& currentFolder, int limit = 50);

} // namespace zev
