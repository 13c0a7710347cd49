#pragma once

// Go to a path: Ctrl+L (or File > Go to path...) opens an edit over the active side's header
// with completion of folder names; Enter shows that folder, archive folder or file's folder
// on the active side (panels/typed_path.h).

#include <QDialog>
#include <QObject>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace zev {

class MainWindow;

class GoToPathDialog : public QDialog {
    Q_OBJECT
public:
    GoToPathDialog(QWidget* parent, const QString& caption, const QString& start,
                   const QString& currentFolder);
    QString Text() const;
    QLineEdit* edit() const { return edit_; }

private:
    void Complete(const QString& text);

    QLineEdit* edit_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* model_ = nullptr;
    QString currentFolder_;
};

class GoToPathController : public QObject {
    Q_OBJECT
public:
    explicit GoToPathController(MainWindow& window);

    // Opens the edit for the active side.
    void GoToPathCommand();
    // Shows what text names on side; false (and the reason in the status bar) when it names
    // nothing that is there.
    bool GoTo(int side, const QString& text);

private:
    MainWindow& window_;
};

} // namespace zev
