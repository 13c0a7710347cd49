#pragma once

#include "panels/items.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace zev {

// DriveInfos and DriveLastDir: the drive cards of the drive list and the last directory
// visited on each drive.
//
// The last directories are kept by drive name, not by position: volumes come and go while the
// program runs (a USB stick is plugged in), and a list parallel to the drive cards would hand
// one drive's directory to the drive that moved into its place.
class DriveTable {
public:
    // Replaces the cards with new ones at the rest shape for driveNames (in drive-list
    // order). The caller deletes the GL objects of the old cards first. Remembered directories
    // of drives still present stay.
    void Reset(const QStringList& driveNames);

    int size() const { return int(m_names.size()); }
    const QStringList& Names() const { return m_names; }
    int IndexOf(const QString& driveName) const { return int(m_names.indexOf(driveName)); }
    Disk_info& Info(int i) { return m_infos[size_t(i)]; }
    const Disk_info& Info(int i) const { return m_infos[size_t(i)]; }

    // The drive that holds path: the longest drive name that is path or one of its ancestors
    // (the home folder before "/" for paths under it). Empty when none is.
    QString DriveOf(const QString& path) const;
    // Remembers path (with or without trailing "/" and "*.*") as the last directory of its
    // drive, stored without the trailing "/" ("/" itself stays "/"). side 1 or 2 remembers it
    // for that side too; 0 only for the drives as a whole.
    void RememberDirectory(const QString& path, int side = 0);
    // The last directory visited on driveName (by side 1 or 2, or by either with 0); initially
    // the drive name itself.
    QString LastDirectory(const QString& driveName, int side = 0) const;

private:
    QStringList m_names;
    std::vector<Disk_info> m_infos;
    // Index 0: either side; 1 and 2: each side's own. On this system one drive ("/") holds most
    // folders, so a side's card must lead back to where that side was, not the other's place.
    std::array<QHash<QString, QString>, 3> m_lastDir;
};

} // namespace zev
