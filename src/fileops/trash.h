#pragma once

// Deleting to the freedesktop.org Trash: the home trash ($XDG_DATA_HOME/Trash, made when
// missing) for files on the home volume, $topdir/.Trash/$uid or $topdir/.Trash-$uid for files
// on other volumes. Each trashed item gets a unique name in files/ and a .trashinfo file in
// info/ with its original path, so that any desktop's trash tool lists and restores it.

#include "fileops/file_engine.h"

#include <QByteArray>
#include <QDateTime>

namespace zev::fileops {

struct TrashPlace {
    QByteArray Root;        // the trash folder (holds files/ and info/)
    QByteArray TopDir;      // mount point for a volume trash; empty for the home trash
};

// The home trash folder: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
QByteArray HomeTrash();
// The trash for path (native, absolute). Creates the folders it needs; false when the volume
// has no usable trash (the reason is in ctx).
bool TrashFor(OpContext& ctx, const QByteArray& path, TrashPlace& place, const QByteArray& homeTrash);
// The .trashinfo text: Path percent-encoded (absolute for the home trash, relative to the
// volume's top folder otherwise) and the deletion date in local time.
QByteArray TrashInfoText(const QByteArray& path, const QByteArray& topDir, const QDateTime& when);
// Moves path to the trash. homeTrash empty: HomeTrash(). The name used in files/ is returned in
// trashedName.
bool TrashItem(OpContext& ctx, const QByteArray& path, QByteArray* trashedName = nullptr,
               const QByteArray& homeTrash = {});

} // namespace zev::fileops
