/*
 * Maps drive names to drive cards and to the last directory seen on each drive. RememberDirectory
 * trims a path, finds its drive with DriveOf and stores it in the shared table and the side's
 * table. LastDirectory reads it back by drive name.
 */
#include "panels/drive_table.h"

#include "platform/volumes.h"

namespace zev {

void DriveTable::Reset(const QStringList& driveNames) {
    m_names = driveNames;
    m_infos.assign(size_t(driveNames.size()), Disk_info());
}

QString DriveTable::DriveOf(const QString& path) const {
    QString best;
    // The longest match wins: with drives "/" and "/home/u", the path "/home/u/docs" belongs to
    // "/home/u".
    for (const QString& name : m_names)
        if (name.size() > best.size() && IsPathInside(path, name))
            best = name;
    return best;
}

void DriveTable::RememberDirectory(const QString& path, int side) {
    QString dir = path;
    if (dir.endsWith(QLatin1String("*.*")))
        dir.chop(3);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const QString drive = DriveOf(dir);
    if (drive.isEmpty())
        return;
    m_lastDir[0].insert(drive, dir);
    if (side == 1 || side == 2)
        m_lastDir[size_t(side)].insert(drive, dir);
}

QString DriveTable::LastDirectory(const QString& driveName, int side) const {
    const size_t i = side == 1 || side == 2 ? size_t(side) : 0;
    return m_lastDir[i].value(driveName, driveName);
}

} // namespace zev
