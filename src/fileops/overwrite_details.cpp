/*
 * Supplies the overwrite question's details, the size and modification time of the existing and
 * the incoming file. OverwriteNameOf recovers the name from a question text that CollectSources
 * built. OverwritePairFor maps that name back to two native paths through the operation's input,
 * and OverwriteDetails stats both paths and formats one line each.
 */
#include "fileops/overwrite_details.h"

#include "panels/panel_model.h"

#include <QDateTime>

#include <sys/stat.h>

namespace zev::fileops {

// The name a copy of an item takes; a result row's name is its whole path below "/".
static QString LastPart(const QString& name) {
    // Without a slash lastIndexOf gives -1, so the whole name is returned; "a/b/c" gives "c".
    return name.mid(name.lastIndexOf(u'/') + 1);
}

std::optional<OverwritePair> OverwritePairFor(const OperationInput& in, const QString& name) {
    // The command code fixes the direction; codes that copy or move nothing give no pair.
    int source = 0;
    int target = 0;
    switch (in.Code) {
    case kOpCopyToSide2:
    case kOpMoveToSide2:
        source = 1;
        target = 2;
        break;
    case kOpCopyToSide1:
    case kOpMoveToSide1:
        source = 2;
        target = 1;
        break;
    default:
        return std::nullopt;
    }
    OverwritePair pair;
    const SideSnapshot& to = in.Sides[size_t(target - 1)];
    // Existing is built from the name's UTF-8 bytes in the target folder.
    pair.Existing = NativePath(to.Path, name.toUtf8());
    // The first selection entry whose last part matches the name supplies the incoming path.
    for (const SelectedItem& item : in.Selection) {
        if (LastPart(item.Name) == name) {
            pair.Incoming = item.Source().Native;
            return pair;
        }
    }
    const SideSnapshot& from = in.Sides[size_t(source - 1)];
    // The cursor row is used only when nothing is selected, since it is the source only then.
    if (in.Selection.empty() && LastPart(from.CursorName) == name) {
        pair.Incoming =
            NativePath(from.Path, from.CursorNative.isEmpty() ? name.toUtf8() : from.CursorNative);
        return pair;
    }
    return std::nullopt;
}

QString OverwriteNameOf(const OperationInput& in, const QString& questionText) {
    // Matches the question words plus four spaces exactly as CollectSources joins them; any other
    // text gives an empty name.
    const QString words = in.Text(kTextOverwrite) + QStringLiteral("    ");
    return questionText.startsWith(words) ? questionText.mid(words.size()) : QString();
}

QString OverwriteDetails(const OverwritePair& pair, const QString& existingLabel, const QString& newLabel,
                         const QLocale& locale) {
    QStringList lines;
    const auto line = [&](const QByteArray& path, const QString& label) {
        struct stat st {};
        // ::stat follows links, and a missing or unreadable path simply adds no line.
        if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
            return;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        QString size = S_ISDIR(st.st_mode) ? QString() : FormatSizeText(qint64(st.st_size), locale);
        // A non-folder whose size text came back empty is shown as "0 b", so that only folders
        // lack a size.
        if (size.isEmpty() && !S_ISDIR(st.st_mode))
            size = QStringLiteral("0 b");
        lines << label + u' ' + (size.isEmpty() ? QString() : size + QStringLiteral(", ")) +
                     when.toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss")); // whole years and seconds: two copies made a
                                                                 // minute apart must differ
    };
    line(pair.Existing, existingLabel);
    line(pair.Incoming, newLabel);
    return lines.join(u'\n');
}

} // namespace zev::fileops
