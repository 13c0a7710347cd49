#pragma once

// The Command and Mark menus: copy, move, delete, make directory, and marking rows by hand and
// by mask. File operations run on a worker (FileOpWorker); its questions are shown here, on the GUI
// thread, while the worker waits.

#include "fileops/file_engine.h"
#include "fileops/operations.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QProgressDialog;

namespace zev {

class MainWindow;

class FileOpController : public QObject {
    Q_OBJECT
public:
    explicit FileOpController(MainWindow& window);
    ~FileOpController() override;

    // Stores code in PendingOperation and starts the worker; refused while one runs.
    void StartOperation(int code);
    void CopyCommand();   // F5
    void MoveCommand();   // F6
    void MakeDirCommand();
    // F7 in a server's folder: the folder is made on a worker.
    void MakeRemoteFolder(const QString& folder); // F7 and the toolbar's "make"
    void DeleteCommand(bool forGood); // F8 / Shift+F8, Delete, the toolbar's "delete"

    // Files from outside the panels (a drop, the context menu): copies or moves files (real
    // paths) into folder (a plain folder or an archive folder), or deletes them. They run on the
    // worker like the commands, with the same questions; refused while one runs.
    void StartTransfer(const QList<QByteArray>& files, const QString& folder, bool move);
    void StartDelete(const QList<QByteArray>& files, bool forGood);

    // Insert: toggles the cursor row of the active side and moves the cursor on.
    void ToggleCursorRow();
    // Ctrl+click: toggles row (1-based) of side.
    void ToggleRow(int side, int row);
    void SelectGroupCommand(bool select);
    void SelectAllCommand();
    void UnselectAllCommand();
    void InvertSelectionCommand();
    void UnselectAllSelectionCommand();
    // Keypad +, -, *, / (Ctrl with + and -): the Mark commands. False for other keys.
    bool KeypadCommand(int key, Qt::KeyboardModifiers mods);

    bool Busy() const { return worker_ != nullptr; }
    // True once a worker that did not stop at the close was left behind.
    bool Abandoned() const { return abandoned_; }
    // A folder made by MakeDirCommand: side, the folder it was made in, its name.
    std::function<void(int side, const QString& folder, const QString& name)> onFolderMade;
    int PendingOperation() const { return pendingOperation_; }
    // Shows the box of a worker's request and returns its result (GUI thread).
    int HandleDialogRequest(int request, const QString& text);
    // Waits for a running worker after asking it to stop (closing the window).
    void StopWorker();
    // What the last operation deleted or moved away (text paths), for operationFinished's
    // receivers.
    const QSet<QString>& LastGone() const { return lastGone_; }

signals:
    void operationFinished();

private:
    class FileOpWorker;
    friend class FileOpWorker;
    fileops::OperationInput Snapshot(int code) const;
    void StartInput(fileops::OperationInput in);
    static std::vector<fileops::SelectedItem> ItemsOf(const QList<QByteArray>& files);
    void ReleaseSelection(const QSet<QString>& done);
    void AfterSelectionChange();
    void RefocusScene();
    void WorkerFinished();
    void ShowProgress();
    void ShowErrors(const std::vector<fileops::OpError>& errors, const QString& title);

    MainWindow& window_;
    int pendingOperation_ = 0;
    FileOpWorker* worker_ = nullptr;
    bool abandoned_ = false;
    std::atomic<bool> cancel_{false};
    fileops::OpProgress progress_;
    QPointer<QProgressDialog> progressBox_;
    QTimer progressTimer_;
    qint64 startedMs_ = 0;
    bool questionOpen_ = false;
    fileops::OperationInput lastInput_; // what the running operation was started with
    QSet<QString> lastGone_;
};

} // namespace zev
