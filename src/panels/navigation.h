#pragma once

// The navigation rules of the panels: cursor keys, the wheel, the history commands, the path
// header, the drive cards, the scroll bar, the fast-icon strip and opening a row.
//
// Everything here is a plain function over the panel model. It changes the model (Path,
// History, HistoryPos, TurnAngle, Cursor, First, End) and returns what the window still has to
// do (start a load, show the not-ready box, open a file); it starts no thread, draws nothing
// and shows no dialog. The window's own guards stay with the window: while a load is on its way
// it does not call GoBack, GoForward, GoUp, the presses or OpenRow at all (commands given then
// are dropped, not queued), while cursor keys, the wheel and pointer moves still act on the rows
// shown.
//
// Paths are directories ending in "/" (/home/ann/docs/), archive folders running through the
// archive file (/home/ann/a.zip/sub/), or "Drive" for the drive list. A name that is not valid
// UTF-8 is in a path with its bytes escaped (platform/native_path.h): Path, History and the
// header pieces keep naming the folder on disk; DisplayPath shows it. History entries carry the
// mask: /home/ann/docs/*.* or "Drive".

#include "panels/panels_state.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace zev {

// Whether the volume with this mount path can be entered (DriveReady; tests pass their own).
using DriveReadyTest = std::function<bool(const QString& root)>;
// Whether a directory exists (tests pass their own).
using DirectoryExistsTest = std::function<bool(const QString& path)>;
bool DirectoryExists(const QString& path);

enum class NavKind {
    None,              // nothing to do
    LoadPanel,         // load Location (a path + "*.*") into Side, cursor on SelectName
    LoadDrives,        // show the drive list on Side
    DriveNotReady,     // the volume Location cannot be entered: show the not-ready box; nothing moved
    OpenFile,          // Location is a file on disk: run it or open it with its default application
    OpenArchiveMember, // Location is a file inside the archive shown (Path + name): copy it out first
};

struct NavAction {
    NavKind Kind = NavKind::None;
    QString Location;
    QString SelectName;
    // The side the action is for. Functions given a FilePanel do not know its number and leave
    // 0: their caller fills it in. Functions given PanelsState and a side fill it.
    int Side = 0;
    // The on-disk bytes of the folder to load (no mask) or of the file to open, when a name on
    // the way is not valid UTF-8; empty otherwise. Location carries those bytes as escapes
    // (platform/native_path.h), so NativePath(Location) gives the same; never
    // QFile::encodeName(Location).
    QByteArray NativeLocation;
    // Path as it was before the command. Path moves to the new location at once (the header
    // shows it while the old rows turn away); a load that then fails must put this back, so that
    // Path keeps naming the rows on screen and file commands never act on a folder not shown.
    QString PreviousPath;
    // Set by LeaveVanishedTarget when the location asked for was gone: that location (no mask).
    QString GoneLocation;
};

// Whether a location can be shown: a folder on disk, or a path through an archive file that is
// there (the folder inside it is not looked at). A mask after the path is ignored.
using LocationExistsTest = std::function<bool(const QString& path)>;
bool LocationExists(const QString& path);

// The nearest location at or above path that exists: path itself, else its parents in turn
// (/a/b/c/ -> /a/b/ -> /a/ -> /; /h/a.zip/sub/ -> /h/a.zip/ -> /h/), ending in "/"; "Drive"
// when none does. path may carry the mask; the result does not.
QString NearestExistingLocation(const QString& path, const LocationExistsTest& exists = LocationExists);

// A side's folder may vanish under it (deleted by another program, an archive removed, a saved
// folder gone since the last run). For a LoadPanel action whose location no longer exists
// this turns the action towards NearestExistingLocation: Path, the history entry the action
// made current (History[HistoryPos - 1]) and Location become that location (a LoadDrives
// action when nothing exists), SelectName the next name on the way to the gone location, and
// GoneLocation says what was asked for. Any other action is returned as it was.
NavAction LeaveVanishedTarget(FilePanel& side, NavAction action,
                              const LocationExistsTest& exists = LocationExists);

// Puts Path back after a LoadPanel or LoadDrives action whose load failed (see PreviousPath).
// History keeps the location, so Back returns to the folder still shown.
void RevertFailedNavigation(FilePanel& side, const NavAction& action);

// --- History ---

// The common step of every forward navigation (into a folder, an archive or a drive): TurnAngle
// = 90 when below 1, the history drops the entries after HistoryPos, appends location, keeps at
// most kMaxHistory entries (the oldest goes) and points at the new entry; Path = location without
// its mask. location is a path with or without "*.*" ("/" and the mask are added when missing),
// or "Drive".
NavAction NavigateTo(FilePanel& side, const QString& location, const QString& selectName = QString());

// One step back in the history. Going back to the parent puts the cursor on the folder just
// left. A target whose volume is not ready gives DriveNotReady and HistoryPos stays one step
// back (the rows and Path stay).
NavAction GoBack(FilePanel& side, const DriveReadyTest& driveReady = DriveReady);
// One step forward in the history, without a volume test. When a further entry follows, the
// cursor goes on that entry's last folder (the folder the history went into from here).
NavAction GoForward(FilePanel& side);
// To the parent folder, the cursor on the folder left: /a/b/ goes to /a/ with b selected. A
// volume mounted below the root (/media/usb/) goes up to the folder holding its mount point
// (/media/) like any directory, as a shell's "cd .." does; archive folders go up through the
// archive (/h/a.zip/sub/ -> /h/a.zip/ -> /h/). Only "/" (and the drive list itself) goes to the
// drive list, appending "Drive" to the history. Nothing for an empty Path.
NavAction GoUp(FilePanel& side);

// --- Keys ---

enum class KeyCommand {
    None,
    MoveCursor,      // ApplyCursorKey
    GoBack,          // Alt+Left
    GoForward,       // Alt+Right
    GoUp,            // Backspace
    OpenRow,         // Enter: open the cursor row (nothing when the side has no rows)
    ToggleSelection, // Insert
    Delete,          // Delete: to the trash
    DeleteForever,   // Shift+Delete
    SwitchSide,      // Tab, on key release: the active side changes
};
// What a key (a Qt::Key value) does.
KeyCommand KeyCommandOf(int qtKey, bool alt, bool shift);

// Moves the cursor of side for Right, Left, Up, Down, Home, End, PageUp or PageDown (Qt::Key
// values) and fits the window to it. Keys at the ends of the list do nothing (no wrap-around);
// Up and Down move by a whole line and do nothing when that line does not reach. Alt+Left and
// Alt+Right are history commands, not cursor moves. Returns whether the cursor moved.
bool ApplyCursorKey(FilePanel& side, int qtKey, bool alt, int lines, int lineWidth, bool selectionNotEmpty);

// --- Wheel (the cursor stays) ---

// The window one line down / up; false when it is already at that end.
bool WheelDown(FilePanel& side, int lines, int lineWidth, bool selectionNotEmpty);
bool WheelUp(FilePanel& side, int lines, int lineWidth, bool selectionNotEmpty);

// --- Path header ---

// A piece of the path header: the text from the previous "/" (excluded) up to and including the
// "/" at 1-based position End. "/home/ann/docs/" gives "/" (1), "home/" (6), "ann/" (10) and
// "docs/" (15): the pieces drawn side by side read the whole path, and the root is a piece of
// its own. A path without "/" ("Drive") is one piece with End 0, drawn but not pickable.
struct HeaderSegment {
    QString Text;
    int End = 0;
    // The pick id of the piece and the HoverPathPos value while the pointer is on it.
    int PickId() const { return End > 0 ? End + 1 : 0; }
};
QList<HeaderSegment> HeaderSegments(const QString& path);
// Whether a piece is drawn highlighted: the hovered piece and every piece before it, which is
// the folder a press would open.
inline bool HeaderSegmentHighlighted(const HeaderSegment& segment, int hoverPathPos) {
    return segment.End > 0 && segment.End < hoverPathPos;
}

// A press on the header piece with pick id p: opens the folder that piece ends (the first p - 1
// characters of Path) with the cursor on the next folder of the path. Nothing for an id that is
// not a piece of Path; DriveNotReady when the volume of that folder cannot be entered.
NavAction HeaderPress(FilePanel& side, int pickId, const DriveReadyTest& driveReady = DriveReady);

// --- Drive cards ---

// A press on drive card cardIndex (1-based, DriveTable order) of side. The folder opened: the
// last folder this side visited on the drive, and the drive's root when there is none or it is
// gone. DriveNotReady when the drive cannot be entered.
NavAction DrivePress(PanelsState& panels, int side, int cardIndex,
                     const DriveReadyTest& driveReady = DriveReady,
                     const DirectoryExistsTest& dirExists = DirectoryExists);

// --- Opening a row (Enter, double click) ---

// Row is 1-based. A folder is entered (Path + name + "/"), as is a ZIP or RAR archive file (any
// letter case); a drive of the drive list is entered at its root (DriveNotReady when it cannot
// be). Any other file gives OpenFile with its full path, or OpenArchiveMember inside an archive.
// Nothing for a row out of range.
NavAction OpenRow(PanelsState& panels, int side, int row, const DriveReadyTest& driveReady = DriveReady);

// --- Selection strip ---

// The right button on entry (1-based) of the selection strip: the active side opens the folder
// of that item with the cursor on it. DriveNotReady when its volume cannot be entered.
NavAction OpenSelectionEntryFolder(PanelsState& panels, int activeSide, int entry,
                                   const DriveReadyTest& driveReady = DriveReady);
// A press on the strip's scroll gauge (or near the panel's right edge) at pointer y of a panel
// of height panelHeight: the new StripTarget (first entry shown) for count entries, StripEnd and
// StripTarget as last drawn. The lower part of the gauge pages forward, the upper part back.
int SelectionStripScroll(int pointerY, int panelHeight, int count, int stripEnd, int stripTarget);

// --- Fast-icon strip ---

// Whether the fast-icon strip of a side answers the mouse: the setting is on, the side has more
// than two types, and its window does not show every row.
bool FastIconStripAnswers(const FilePanel& side, bool showFastIcons);
// A press on type record (1-based) of the strip: the window jumps to the first row of that type;
// the cursor stays. False for a record out of range.
bool FastIconStripPress(FilePanel& side, int record, int lines, int lineWidth, bool selectionNotEmpty);

// --- Scroll bar ---
//
// The bar of a side runs from pointer y 150 down over ScrollTrackPixels(listBottom) pixels, with
// listBottom the lower edge of the list in scene units as last drawn (3.3333 pixels per unit).
// ScrollDrag, the drag state, holds the pixel offset of the pointer from the bottom of the panel
// at the last step: positive for side 1, negative for side 2, 0 when not dragging.

int ScrollTrackPixels(double listBottom);
// A press on the bar at pointer y: the window jumps to the row at that place of the track.
// Returns the new ScrollDrag (0 when the side shows every row, as it then has no bar).
int ScrollBarPress(FilePanel& side, int sideNumber, int pointerY, int clientHeight, double listBottom,
                   int lines, int lineWidth, bool selectionNotEmpty);
// A pointer move with the left button held while ScrollDrag is set: the window follows the
// pointer, moving once the pointer has gone far enough for at least a row. Returns the new
// ScrollDrag (0 when the drag does not belong to the front side).
int ScrollDragMove(FilePanel& front, int frontSide, int scrollDrag, int pointerY, int clientHeight,
                   double listBottom, int lines, int lineWidth, bool selectionNotEmpty);

// --- Pointer zones ---

enum class PointerZone {
    Outside,        // off the panel (presses ignored)
    Toolbar,        // the toolbar buttons at the top
    SelectionStrip, // the selection strip at the bottom, while the selection is not empty
    Rows,           // the front side's rows (header, drive cards, scroll bar and items)
    FastIconStrip,  // the front side's fast-icon strip (see FastIconStripAnswers)
};
// The zone under pointer (x, y) of a panel width x height pixels, y downwards.
PointerZone ZoneAt(double width, double height, double x, double y, int frontSide, bool selectionNotEmpty);

// The front side after a pointer move: it changes only once the pointer has gone well into the
// other half, so that it does not flicker at the middle. stripWidth: the front side's fast-icon
// strip as drawn, in scene units, signed as it reaches into the other half (positive for side
// 1, negative for side 2; 0 when none is drawn), so that the strip beside the rows stays
// reachable; listBottom: lower edge of the list in scene units.
int FrontSideAt(double width, double x, double y, int frontSide, double stripWidth, double listBottom);

// A press followed by a move of more than 20 pixels (x and y distance added) starts a drag;
// anything shorter is a click.
inline bool IsDragDistance(int dx, int dy) {
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) > 20;
}

} // namespace zev
