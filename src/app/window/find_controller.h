#pragma once

// Find files (Alt+F7): a dialog for the name masks, a text the files must contain, the start
// folder and whether to look inside archives; the search runs on a worker with its progress
// and Cancel; the files found become a side of their own (panels/file_search.h), whose rows
// carry their full paths, so that F3, F5, F6, F8, dragging and the context menu act on them.
// Enter on a result shows its folder with the cursor on it; Backspace goes back to the folder
// the search started in.

#include "panels/file_search.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <array>
#include <atomic>
#include <memory>

class QCheckBox;
class QLineEdit;
class QProgressDialog;

namespace zev {

class MainWindow;

class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(MainWindow& window, const QString& startFolder);
    SearchRequest Request() const;

    QLineEdit* masks() const { return masks_; }
    QLineEdit* text() const { return text_; }
    QLineEdit* folder() const { return folder_; }
    QCheckBox* archives() const { return archives_; }

private:
    QLineEdit* masks_ = nullptr;
    QLineEdit* text_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QCheckBox* archives_ = nullptr;
};

class FindController : public QObject {
    Q_OBJECT
public:
    explicit FindController(MainWindow& window);
    ~FindController() override;

    // Opens the dialog for the active side and starts the search.
    void FindCommand();
    // Starts a search whose results go to side (tests call it without the dialog).
    void Start(int side, SearchRequest request);
    void Cancel();
    bool Running() const { return watcher_ != nullptr; }

    // Enter on a result row: its folder with the cursor on it.
    void GoToResult(int side, int row);
    // After a file operation: results whose files went (deleted, moved away) leave the side.
    void DropVanishedResults();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finished(int side);

    MainWindow& window_;
    QPointer<QFutureWatcher<SearchResult>> watcher_;
    QPointer<QProgressDialog> progress_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<std::atomic<int>> found_;
    QString startFolder_;
    std::array<QString, 2> origin_;     // per side: the folder its results came from
    std::array<SearchResult, 2> shown_; // per side: the results it shows
};

} // namespace zev
