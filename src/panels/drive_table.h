#pragma once

#include "panels/items.h"

#include <QHash>
#include <QString>
#include <QStringList>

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
    // drive, stored without the trailing "/" ("/" itself stays "/").
    void RememberDirectory(const QString& path);
    // The last directory visited on driveName; initially the drive name itself.
    QString LastDirectory(const QString& driveName) const;

private:
    QStringList m_names;
    std::vector<Disk_info> m_infos;
    QHash<QString, QString> m_lastDir;
};

} // namespace zev
