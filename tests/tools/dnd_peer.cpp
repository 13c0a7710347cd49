/*
 * Runs a small window that plays the other party in drag-and-drop and clipboard tests. It accepts
 * drops that carry local files and logs them. It offers the files named on the command line by a
 * mouse drag or by Ctrl+C and Ctrl+X, and it logs what Ctrl+V finds on the clipboard. Both
 * directions go through zev::MakeFileListData and zev::LocalFilesOf. Each log line is an event
 * word, a space and one path, appended to the --log file, which defaults to standard output.
 */
#include "platform/file_lists.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Holds the log path and the offered paths, already encoded as local file names, for the window's
// lifetime.
class Peer : public QWidget {
public:
    Peer(QString log, QList<QByteArray> files) : log_(std::move(log)), files_(std::move(files)) {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("dnd_peer"));
        resize(300, 200);
    }

protected:
    // Accepts an entering drag only when its data names at least one local file; other drags are
    // left unaccepted.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!zev::LocalFilesOf(*e->mimeData()).isEmpty())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override {
        Log("drop", zev::LocalFilesOf(*e->mimeData()));
        e->acceptProposedAction();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Ctrl+C and Ctrl+X offer the files named on the command line, as file managers do.
        if ((e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut)) && !files_.isEmpty()) {
            // The cut flag is passed into the file-list data so the receiver can tell a move from
            // a copy; the log word shows which was offered.
            const bool cut = e->matches(QKeySequence::Cut);
            // release() hands the QMimeData to the clipboard, which takes ownership of it.
            QApplication::clipboard()->setMimeData(zev::MakeFileListData(files_, cut).release());
            Log(cut ? "offered-cut" : "offered", files_);
            return;
        }
        if (e->matches(QKeySequence::Paste)) {
            bool cut = false;
            // LocalFilesOf sets cut from the clipboard data; an empty result writes no log lines,
            // because Log writes one line per file.
            const auto files = zev::LocalFilesOf(*QApplication::clipboard()->mimeData(), &cut);
            Log(cut ? "paste-cut" : "paste", files);
        }
    }
    // Any press starts a drag of the offered files; with none given, the window only receives.
    void mousePressEvent(QMouseEvent*) override {
        if (files_.isEmpty())
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(zev::MakeFileListData(files_).release());
        // Offers copy or move with copy as the default; exec blocks until the drop finishes or is
        // cancelled.
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }

private:
    // Opens the log anew in append mode on every call, so lines from earlier events are kept; if
    // the open fails, the event is simply not logged.
    void Log(const char* what, const QList<QByteArray>& files) {
        QFile f(log_);
        if (!f.open(QIODevice::Append))
            return;
        for (const QByteArray& p : files)
            f.write(QByteArray(what) + ' ' + p + '\n');
    }

    QString log_;
    QList<QByteArray> files_;
};

} // namespace

// Parses the arguments: "--log PATH" sets the log, and every other argument is a file to offer. A
// final "--log" with no value is taken as a file name.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString log = QStringLiteral("/dev/stdout");
    QList<QByteArray> files;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--log") && i + 1 < args.size())
            log = args[++i];
        else
            files.append(QFile::encodeName(args[i]));
    }
    Peer peer(log, files);
    // Places the window at the screen's top-left corner.
    peer.move(0, 0);
    peer.show();
    return app.exec();
}
