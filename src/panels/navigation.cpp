#include "panels/navigation.h"

#include "archives/archive_path.h"
#include "platform/native_path.h"
#include "platform/volumes.h"
#include "remote/remote_url.h"

#include <QFile>
#include <QFileInfo>
#include <qnamespace.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace zev {

namespace {

const QLatin1Char kSlash('/');

// Scene units to pixels, and the pixel offsets of the middle gap and of the list's top, from the
// camera's projection of the panel plane.
constexpr double kPixelsPerUnit = 3.3333;
constexpr double kRowsZoneGap = 13.333;
constexpr double kFrontSwitchGap = 14.333;
constexpr double kHeaderBottom = 93.333;
constexpr int kTrackTop = 150;
constexpr int kToolbarHeight = 50;
constexpr int kSelectionStripHeight = 117;

QString WithoutMask(const QString& location) {
    return location.endsWith(kAllFilesMask) ? location.chopped(kAllFilesMask.size()) : location;
}

// A directory path as a side's Path: ends in "/".
QString AsDirectory(const QString& path) {
    return path.endsWith(kSlash) ? path : path + kSlash;
}

// The last folder name of a history entry: /a/b/*.* gives b, /*.* gives "".
QString LastFolderOfEntry(const QString& entry) {
    QString dir = WithoutMask(entry);
    if (dir.endsWith(kSlash))
        dir.chop(1);
    return dir.mid(dir.lastIndexOf(kSlash) + 1);
}

void StartTurn(FilePanel& side) {
    if (side.TurnAngle <= 0)
        side.TurnAngle = 90;
}

NavAction NotReady(const QString& root, int sideNumber = 0) {
    NavAction action;
    action.Kind = NavKind::DriveNotReady;
    action.Location = root;
    action.Side = sideNumber;
    return action;
}

NavAction LoadDrivesAction(FilePanel& side, const QString& previousPath) {
    side.Path = kDrivePath;
    NavAction action;
    action.Kind = NavKind::LoadDrives;
    action.Location = kDrivePath;
    action.PreviousPath = previousPath;
    return action;
}

NavAction LoadPanelAction(FilePanel& side, const QString& location, const QString& selectName,
                          const QString& previousPath) {
    side.Path = WithoutMask(location);
    NavAction action;
    action.Kind = NavKind::LoadPanel;
    action.Location = location;
    action.SelectName = selectName;
    action.PreviousPath = previousPath;
    return action;
}

int RowCount(const FilePanel& side) {
    return side.Names.size();
}

void Fit(FilePanel& side, int position, int lines, int lineWidth, bool selectionNotEmpty) {
    FitWindow(RowCount(side), lines, side.End, side.First, position, lineWidth, selectionNotEmpty);
}

} // namespace

bool DirectoryExists(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocationExists(const QString& path) {
    if (remote::IsRemotePath(path))
        return true; // only the server knows; its listing says so on a worker
    const QString dir = WithoutMask(path);
    if (DirectoryExists(dir))
        return true;
    const ArchivePath archive = SplitArchivePath(dir);
    if (archive.Mode == ArchiveModeNone)
        return false;
    struct stat st;
    return ::stat(NativePath(archive.ArchiveFile).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString NearestExistingLocation(const QString& path, const LocationExistsTest& exists) {
    QString dir = AsDirectory(WithoutMask(path));
    if (remote::IsRemotePath(dir))
        return dir; // asked of the server when it is loaded
    if (dir == kDrivePath + kSlash || !dir.startsWith(kSlash))
        return kDrivePath;
    for (;;) {
        if (exists(dir))
            return dir;
        if (dir == QLatin1String("/"))
            return kDrivePath;
        dir.chop(1);
        dir.truncate(dir.lastIndexOf(kSlash) + 1);
    }
}

NavAction LeaveVanishedTarget(FilePanel& side, NavAction action, const LocationExistsTest& exists) {
    if (action.Kind != NavKind::LoadPanel)
        return action;
    const QString target = AsDirectory(WithoutMask(action.Location));
    if (exists(target))
        return action;
    const QString nearest = NearestExistingLocation(target, exists);
    const QString entry = nearest == kDrivePath ? kDrivePath : nearest + kAllFilesMask;
    if (side.HistoryPos >= 1 && side.HistoryPos <= side.History.size())
        side.History[side.HistoryPos - 1] = entry;
    side.Path = nearest;
    action.GoneLocation = target;
    action.NativeLocation.clear();
    if (nearest == kDrivePath) {
        action.Kind = NavKind::LoadDrives;
        action.Location = kDrivePath;
        action.SelectName.clear();
        return action;
    }
    action.Location = entry;
    // The cursor goes on the way back to where the user was: the first name below the
    // location shown (the place it would be, when that is gone as well).
    QString rest = target.mid(nearest.size());
    rest.truncate(rest.indexOf(kSlash));
    action.SelectName = rest;
    return action;
}

void RevertFailedNavigation(FilePanel& side, const NavAction& action) {
    if (action.Kind == NavKind::LoadPanel || action.Kind == NavKind::LoadDrives)
        side.Path = action.PreviousPath;
}

// --- History ---

NavAction NavigateTo(FilePanel& side, const QString& location, const QString& selectName) {
    const QString previous = side.Path;
    if (side.TurnAngle < 1)
        side.TurnAngle = 90;
    if (location == kDrivePath) {
        AppendHistory(side, kDrivePath);
        return LoadDrivesAction(side, previous);
    }
    const QString entry = AsDirectory(WithoutMask(location)) + kAllFilesMask;
    AppendHistory(side, entry);
    return LoadPanelAction(side, entry, selectName, previous);
}

NavAction GoBack(FilePanel& side, const DriveReadyTest& driveReady) {
    side.HistoryPos = std::min(side.HistoryPos, int(side.History.size()));
    if (side.HistoryPos <= 1)
        return {};
    --side.HistoryPos;
    const QString target = side.History.at(side.HistoryPos - 1);
    const QString previous = side.Path;
    if (target == kDrivePath) {
        StartTurn(side);
        return LoadDrivesAction(side, previous);
    }
    const QString root = VolumeRootOf(WithoutMask(target));
    if (!remote::IsRemotePath(target) && !driveReady(root))
        return NotReady(root);
    StartTurn(side);
    // The folder being left, so that going back to its parent puts the cursor on it. The drive
    // list is no folder: it names nothing to select.
    QString selectName;
    if (previous != kDrivePath) {
        QString left = previous;
        if (left.endsWith(kSlash))
            left.chop(1);
        selectName = left.mid(left.lastIndexOf(kSlash) + 1);
    }
    return LoadPanelAction(side, target, selectName, previous);
}

NavAction GoForward(FilePanel& side) {
    const int count = int(side.History.size());
    if (side.HistoryPos < 0 || side.HistoryPos >= count)
        return {};
    ++side.HistoryPos;
    const QString target = side.History.at(side.HistoryPos - 1);
    const QString previous = side.Path;
    StartTurn(side);
    if (target == kDrivePath)
        return LoadDrivesAction(side, previous);
    // The history went on from here into the next entry's folder: put the cursor on it. The
    // drive list as next entry names no folder.
    QString selectName;
    if (side.HistoryPos < count) {
        const QString next = side.History.at(side.HistoryPos);
        if (next != kDrivePath)
            selectName = LastFolderOfEntry(next);
    }
    return LoadPanelAction(side, target, selectName, previous);
}

NavAction GoUp(FilePanel& side) {
    if (side.Path.isEmpty())
        return {};
    QString path = side.Path;
    if (path.endsWith(kSlash))
        path.chop(1);
    const int slash = int(path.lastIndexOf(kSlash));
    // A server's root is the top like "/": up from there is the drive list.
    const std::optional<remote::RemoteUrl> url = remote::ParseRemoteUrl(side.Path);
    if (side.Path == kDrivePath || side.Path == QLatin1String("/") || slash < 0 ||
        (url && url->Path == kSlash)) {
        const QString previous = side.Path;
        side.TurnAngle = 90;
        AppendHistory(side, kDrivePath);
        return LoadDrivesAction(side, previous);
    }
    const QString selectName = path.mid(slash + 1);
    return NavigateTo(side, path.left(slash + 1) + kAllFilesMask, selectName);
}

// --- Keys ---

KeyCommand KeyCommandOf(int qtKey, bool alt, bool shift) {
    switch (qtKey) {
    case Qt::Key_Backspace:
        return KeyCommand::GoUp;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyCommand::OpenRow;
    case Qt::Key_Insert:
        return KeyCommand::ToggleSelection;
    case Qt::Key_Delete:
        return shift ? KeyCommand::DeleteForever : KeyCommand::Delete;
    case Qt::Key_Right:
        return alt ? KeyCommand::GoForward : KeyCommand::MoveCursor;
    case Qt::Key_Left:
        return alt ? KeyCommand::GoBack : KeyCommand::MoveCursor;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return KeyCommand::MoveCursor;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return KeyCommand::SwitchSide;
    default:
        return KeyCommand::None;
    }
}

bool ApplyCursorKey(FilePanel& side, int qtKey, bool alt, int lines, int lineWidth, bool selectionNotEmpty) {
    if (KeyCommandOf(qtKey, alt, false) != KeyCommand::MoveCursor)
        return false;
    const int n = RowCount(side);
    if (n == 0)
        return false;
    const int d = std::max(lineWidth - 1, 1);
    const int page = std::max(lines - 2, 0) * d;
    int cursor = side.Cursor;
    switch (qtKey) {
    case Qt::Key_Right:
        if (cursor < n)
            ++cursor;
        break;
    case Qt::Key_Left:
        if (cursor > 1)
            --cursor;
        break;
    case Qt::Key_Up:
        if (cursor > d)
            cursor -= d;
        break;
    case Qt::Key_Down:
        if (cursor + d <= n)
            cursor += d;
        break;
    case Qt::Key_Home:
        cursor = 1;
        break;
    case Qt::Key_End:
        cursor = n;
        break;
    case Qt::Key_PageUp:
        if (cursor > side.First + 1)
            cursor = side.First + 1; // the first visible row
        else if (side.First == 0)
            cursor = 1;
        else
            cursor = std::max(cursor - page, 1);
        break;
    case Qt::Key_PageDown: {
        // The last visible row. End may lie beyond the last row while the window reaches it, so
        // read the window through VisibleRows: End - 1 itself could name a row that is not there.
        const int lastVisible = VisibleRows(n, side.First, side.End).End;
        if (side.End != 0 && cursor < lastVisible)
            cursor = lastVisible;
        else if (side.End == 0)
            cursor = n;
        else
            cursor = std::min(cursor + page, n);
        break;
    }
    default:
        break;
    }
    if (cursor == side.Cursor)
        return false;
    side.Cursor = cursor;
    Fit(side, cursor, lines, lineWidth, selectionNotEmpty);
    return true;
}

// --- Wheel ---

bool WheelDown(FilePanel& side, int lines, int lineWidth, bool selectionNotEmpty) {
    if (side.End == 0)
        return false;
    Fit(side, side.End, lines, lineWidth, selectionNotEmpty);
    return true;
}

bool WheelUp(FilePanel& side, int lines, int lineWidth, bool selectionNotEmpty) {
    if (side.First == 0)
        return false;
    Fit(side, side.First, lines, lineWidth, selectionNotEmpty);
    return true;
}

// --- Path header ---

QList<HeaderSegment> HeaderSegments(const QString& path) {
    QList<HeaderSegment> segments;
    int start = 0;
    // A server's address is one piece with its root: "sftp://me@host/".
    if (const std::optional<remote::RemoteUrl> url = remote::ParseRemoteUrl(path)) {
        start = int(path.indexOf(kSlash, 7)) + 1; // the "/" after the host
        if (start <= 0)
            return {{path, 0}};
        segments.append({path.left(start), start});
    }
    for (int i = start; i < path.size(); ++i) {
        if (path.at(i) != kSlash)
            continue;
        segments.append({path.mid(start, i + 1 - start), i + 1});
        start = i + 1;
    }
    if (start < path.size())
        segments.append({path.mid(start), 0});
    return segments;
}

NavAction HeaderPress(FilePanel& side, int pickId, const DriveReadyTest& driveReady) {
    const QString& path = side.Path;
    // The id is one past the position of the "/" that ends the piece.
    if (path == kDrivePath || pickId < 2 || pickId > path.size() + 1 || path.at(pickId - 2) != kSlash)
        return {};
    const QString prefix = path.left(pickId - 1);
    const QString root = VolumeRootOf(prefix);
    if (!remote::IsRemotePath(prefix) && !driveReady(root))
        return NotReady(root);
    // The cursor goes on the folder the path went on into: only the next name, so that a press
    // two levels up still finds it.
    QString rest = path.mid(pickId - 1);
    const int slash = int(rest.indexOf(kSlash));
    if (slash >= 0)
        rest.truncate(slash);
    return NavigateTo(side, prefix + kAllFilesMask, rest);
}

// --- Drive cards ---

NavAction DrivePress(PanelsState& panels, int side, int cardIndex, const DriveReadyTest& driveReady,
                     const DirectoryExistsTest& dirExists) {
    if (side < 1 || side > 2 || cardIndex < 1 || cardIndex > panels.Drives.size())
        return {};
    const QString drive = panels.Drives.Names().at(cardIndex - 1);
    const bool server = remote::IsRemotePath(drive); // asked on a worker when it is loaded
    if (!server && !driveReady(drive))
        return NotReady(drive, side);
    const QString root = AsDirectory(drive);
    // The side goes back to where it was on that drive. (The other side's folder is not taken:
    // "/" holds nearly every folder here, so its card would always lead to the other side.)
    QString target = AsDirectory(panels.Drives.LastDirectory(drive, side));
    if (target.isEmpty() || (!server && !dirExists(target)))
        target = root;
    NavAction action = NavigateTo(panels.Side(side), target + kAllFilesMask, QString());
    action.Side = side;
    return action;
}

// --- Opening a row ---

NavAction OpenRow(PanelsState& panels, int side, int row, const DriveReadyTest& driveReady) {
    if (side < 1 || side > 2)
        return {};
    FilePanel& panel = panels.Side(side);
    if (row < 1 || row > panel.Names.size())
        return {};
    const Myf& item = panel.Names.Item(row - 1);
    NavAction action;
    if (panel.Path == kDrivePath) {
        // A drive row is named by its mount path (a server's by its address).
        if (!remote::IsRemotePath(item.Name) && !driveReady(item.Name))
            return NotReady(item.Name, side);
        action = NavigateTo(panel, AsDirectory(item.Name) + kAllFilesMask, QString());
        action.Side = side;
        return action;
    }
    const bool isFile = IsFileKey(panel.Names.Key(row - 1));
    const bool plainFolder = panel.ArchiveMode == ArchiveModeNone;
    // On a server an archive is a file like any other: opened through a local copy.
    const bool entersArchive =
        ArchiveModeOfName(item.Name) != ArchiveModeNone && panel.ArchiveMode != ArchiveModeRemote;
    if (!isFile || entersArchive) {
        const QString previous = panel.Path;
        // The path keeps the real bytes of the name (escaped), so that refreshing, the
        // history, the header pieces and going up all still name the folder on disk.
        const QString folder = previous + item.PathName() + kSlash;
        action = NavigateTo(panel, folder + kAllFilesMask, QString());
        if (plainFolder && HasNativeEscapes(folder))
            action.NativeLocation = NativePath(folder);
    } else if (plainFolder) {
        action.Kind = NavKind::OpenFile;
        action.Location = panel.Path + item.PathName();
        if (HasNativeEscapes(action.Location))
            action.NativeLocation = NativePath(action.Location);
    } else {
        action.Kind = NavKind::OpenArchiveMember;
        action.Location = panel.Path + item.Name;
    }
    action.Side = side;
    return action;
}

// --- Selection strip ---

NavAction OpenSelectionEntryFolder(PanelsState& panels, int activeSide, int entry,
                                   const DriveReadyTest& driveReady) {
    if (activeSide < 1 || activeSide > 2 || entry < 1 || entry > int(panels.Selection.size()))
        return {};
    const Sinfo& item = panels.Selection[size_t(entry - 1)];
    const QString dir = AsDirectory(item.Dir);
    const QString root = VolumeRootOf(dir);
    if (!driveReady(root))
        return NotReady(root, activeSide);
    NavAction action = NavigateTo(panels.Side(activeSide), dir + kAllFilesMask, item.Name);
    action.Side = activeSide;
    return action;
}

int SelectionStripScroll(int pointerY, int panelHeight, int count, int stripEnd, int stripTarget) {
    // The gauge is 48 pixels high; c / 48 is the entry at the pressed height.
    const int l = std::clamp(pointerY - panelHeight + 112, 0, 48);
    const qint64 c = qint64(count) * l;
    if (stripEnd != 0 && stripEnd < c / 48)
        return stripTarget + int(((c / 48 - stripEnd) / 3) * 3 + 3);
    // Entries go in groups of three; back to the group of the pressed height.
    const int back = int((c / 144) * 3);
    return stripTarget > back ? back : stripTarget;
}

// --- Fast-icon strip ---

bool FastIconStripAnswers(const FilePanel& side, bool showFastIcons) {
    return showFastIcons && side.TypeTextures.size() > 2 && (side.First != 0 || side.End != 0);
}

bool FastIconStripPress(FilePanel& side, int record, int lines, int lineWidth, bool selectionNotEmpty) {
    if (record < 1 || record > int(side.TypeTextures.size()))
        return false;
    Fit(side, side.TypeTextures[size_t(record - 1)].FirstRow + 1, lines, lineWidth, selectionNotEmpty);
    return true;
}

// --- Scroll bar ---

int ScrollTrackPixels(double listBottom) {
    return int(std::lround(kPixelsPerUnit * listBottom - 28));
}

int ScrollBarPress(FilePanel& side, int sideNumber, int pointerY, int clientHeight, double listBottom,
                   int lines, int lineWidth, bool selectionNotEmpty) {
    const int track = ScrollTrackPixels(listBottom);
    if ((side.First == 0 && side.End == 0) || track <= 0)
        return 0;
    const int pos = std::clamp(pointerY - kTrackTop, 0, track);
    const int target = int(qint64(RowCount(side)) * pos / track);
    if (side.End < target || target < side.First)
        Fit(side, target, lines, lineWidth, selectionNotEmpty);
    const int fromBottom = clientHeight - pointerY;
    return sideNumber == 1 ? fromBottom : -fromBottom;
}

int ScrollDragMove(FilePanel& front, int frontSide, int scrollDrag, int pointerY, int clientHeight,
                   double listBottom, int lines, int lineWidth, bool selectionNotEmpty) {
    int delta = 0;
    if (frontSide == 1 && scrollDrag > 0)
        delta = pointerY + scrollDrag - clientHeight;
    else if (frontSide == 2 && scrollDrag < 0)
        delta = pointerY - clientHeight - scrollDrag;
    else
        return 0;
    const int track = ScrollTrackPixels(listBottom);
    if (track <= 0)
        return 0;
    int base = 0;
    if (delta < 0 && front.First > 2)
        base = front.First;
    else if (delta >= 1 && front.End != 0)
        base = front.End;
    else
        return scrollDrag;
    const int n = RowCount(front);
    // Division truncates towards zero: a move of less than a row's share of the track leaves
    // the window and the drag origin as they are, so small moves add up.
    const int m = std::clamp(int(qint64(delta) * n / track) + base, 0, n);
    if (m > front.End || m < front.First) {
        Fit(front, m, lines, lineWidth, selectionNotEmpty);
        const int fromBottom = clientHeight - pointerY;
        return frontSide == 1 ? fromBottom : -fromBottom;
    }
    return scrollDrag;
}

// --- Pointer zones ---

PointerZone ZoneAt(double width, double height, double x, double y, int frontSide, bool selectionNotEmpty) {
    if (y < 1 || y >= height || x <= 0 || x >= width)
        return PointerZone::Outside;
    if (y < kToolbarHeight)
        return PointerZone::Toolbar;
    if (selectionNotEmpty && y >= height - kSelectionStripHeight)
        return PointerZone::SelectionStrip;
    const double middle = width / 2;
    if (frontSide == 2)
        return x <= middle - kRowsZoneGap ? PointerZone::FastIconStrip : PointerZone::Rows;
    return x < middle + kRowsZoneGap ? PointerZone::Rows : PointerZone::FastIconStrip;
}

int FrontSideAt(double width, double x, double y, int frontSide, double stripWidth, double listBottom) {
    const double middle = width / 2;
    const double strip = kPixelsPerUnit * stripWidth;
    // Above the list and below it the switch comes at the gap in the middle; beside the list the
    // edge moves by the width of the selection strip.
    const bool outsideList = y < kHeaderBottom || y > kPixelsPerUnit * listBottom + kTrackTop;
    if (frontSide == 1) {
        const double edge = middle + kFrontSwitchGap;
        if (x > edge + strip || (x > edge && outsideList))
            return 2;
        return 1;
    }
    const double edge = middle - kFrontSwitchGap;
    if (x < edge + strip || (x < edge && outsideList))
        return 1;
    return 2;
}

} // namespace zev
