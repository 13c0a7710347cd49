#pragma once

// The records a panel is made of. Plain data: no GL, no widgets. GL objects appear as their
// names (plain unsigned ints, 0 = none); the drawing code creates and deletes them.

#include "platform/native_path.h"

#include <QByteArray>
#include <QString>

namespace zev {

// Attribute bits of an item (the classic DOS attribute values, so that "Attr & 16" tests for a directory).
enum : int {
    kAttrHidden = 0x2,     // name starts with "."
    kAttrDirectory = 0x10, // 16
    kAttrSymlink = 0x400,  // a symbolic link (its target decided directory or file)
};

// An item of a panel: a directory entry, an archive member or a drive.
//
// Names: Name is for display and comparison. A name that is not valid UTF-8 shows each bad
// byte sequence as U+FFFD, and RawName then keeps the real bytes: file access must use
// NativeName(), never Name. (QFile::encodeName(Name) would write U+FFFD as its three UTF-8
// bytes and miss the file.) RawName is empty for every valid name, which keeps 100,000-entry
// folders from carrying a second copy of each name.
struct Myf {
    QString Name;
    QByteArray RawName;
    qint64 Size = 0; // bytes; for a symbolic link the size of its target when it resolves
    int Attr = 0;    // kAttr* bits
    // Directory entries only (0 for archive members and drives): file mode and times
    // (ns since the epoch) from stat; for a symbolic link those of its target when it resolves.
    quint32 Mode = 0;
    qint64 ModifiedNs = 0;
    qint64 AccessedNs = 0;
    qint64 ChangedNs = 0;
    quint32 Uid = 0;
    quint32 Gid = 0;

    bool IsDirectory() const { return (Attr & kAttrDirectory) != 0; }
    QByteArray NativeName() const { return RawName.isEmpty() ? Name.toUtf8() : RawName; }
    // The name as a piece of a path: Name, or RawName with its bad bytes escaped
    // (platform/native_path.h), so that a path built from it still names the item on disk.
    QString PathName() const { return RawName.isEmpty() ? Name : PathFromNative(RawName); }
};

// A drawn row of a panel, parallel to the Names entry of the same index.
struct Finfo {
    unsigned IconTexture = 0; // 32x32 icon texture, shared by neighbouring rows of one icon
    QString TypeName;         // the item's type ("folder", "plain text document", "Local disk")
    QString Name;             // display name: the item's name, or the drive name (mount path)
    float Velocity[3] = {0, 0, 0};
    float Position[3] = {0, 0, 0};
    quint8 Placed = 0;   // 0 until drawn once: every load resets it so rows fly in
    quint8 Selected = 0; // 1 when the item is in the selection (MarkSelectedRows)
    quint8 IsDirectory = 0;
    unsigned IconList = 0;    // display list of the icon quad
    unsigned LabelList = 0;   // display list of the name label
    unsigned NameTexture = 0; // the rendered name
    int ScreenPos[3] = {0, 0, 0};
    // The icon to draw, by theme name: IconName first, then GenericIconName, then a built-in
    // picture. Neighbouring rows with the same IconName share one texture.
    QString IconName;
    QString GenericIconName;
};

// A drive card of the drive list.
struct Disk_info {
    int Spin[2] = {0, 0}; // spin angle per side
    quint8 ListUses[2] = {0, 0};
    unsigned CardList[2] = {0, 0};
    float CardPoints[2][4][4][3]; // NURBS control points of the card, per side
    unsigned LabelTexture = 0;    // 64x16 label: small drive icon and name

    Disk_info(); // both grids at the rest shape
    // Rest shape: point (i, j) = (3(i - 2), 1.5(j - 2) + 2.5, 3 sin(i pi / 3) + 2.31).
    static void RestShape(float points[4][4][3]);
};

// A 16x16 type texture of the fast-icon strip: one per run of rows with the same type name.
struct TypeTexture {
    unsigned Texture = 0;
    int FirstRow = 0;
};

} // namespace zev
