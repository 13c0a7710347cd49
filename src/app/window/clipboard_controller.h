#pragma once

// Files through the clipboard, both ways, as other file managers exchange them: Ctrl+C and
// Ctrl+X offer the selection (or the cursor row) as text/uri-list, x-special/gnome-copied-files
// and plain paths; Ctrl+V pastes files offered by any program into the active side through the
// file-operation worker, moving them when they were cut. A right press on free space of a side
// opens the menu of the folder itself: Paste, Make folder, Select group, a terminal there and
// the folder's properties.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QMimeData;

namespace zev {

class MainWindow;

class ClipboardController : public QObject {
    Q_OBJECT
public:
    explicit ClipboardController(MainWindow& window);

    void CopyCommand() { Offer(false); }
    void CutCommand() { Offer(true); }
    void PasteCommand();
    // Pastes data into folder (a plain folder or an archive folder); false when it offers no
    // local files.
    bool PasteInto(const QMimeData& data, const QString& folder);

    // The menu of side's folder at globalPos (a right press where there is no row).
    void ShowFolderMenu(int side, const QPoint& globalPos);

    // The real paths the copy and cut commands offer: the selection, else the cursor row of the
    // active side (nothing on the drive list or inside an archive).
    QList<QByteArray> OfferedPaths() const;

    // Copies (move false) or moves files into folder; the window routes it to the worker.
    std::function<void(const QList<QByteArray>& files, const QString& folder, bool move)> transferInto;
    // Starts a program detached in folder (tests put their own here).
    std::function<bool(const QString& program, const QString& folder)> startTerminal;

    // The terminal to start: $TERMINAL when set, else x-terminal-emulator.
    static QString TerminalProgram();

private:
    void Offer(bool cut);

    MainWindow& window_;
};

} // namespace zev
