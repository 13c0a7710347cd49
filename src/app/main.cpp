#include "app/start_measure.h"
#include "app/window/feedback_window.h"
#include "app/window/main_window.h"
#include "app/window/scene_context_check.h"
#include "platform/allocator.h"
#include "platform/native_path.h"
#include "remote/remote_url.h"
#include "scene/scene_surface.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <cstdio>
#include <exception>

#include <unistd.h>

namespace {

// The scene's format is every context's, requested before the first widget exists.
void RequestSceneFormat() {
    QSurfaceFormat::setDefaultFormat(zev::SceneSurfaceFormat());
}

// zev [FOLDER [FOLDER2]]: the folders (archive paths, sftp:// addresses) the sides open at. Taken from the
// raw arguments so that a name that is not UTF-8 keeps its bytes; relative ones are made
// absolute against the current folder.
QStringList StartFolders(int argc, char* argv[]) {
    QStringList folders;
    QByteArray cwd = QDir::currentPath().toUtf8();
    if (char buffer[4096]; ::getcwd(buffer, sizeof buffer) != nullptr)
        cwd = buffer;
    for (int i = 1; i < argc && folders.size() < 2; ++i) {
        QByteArray arg(argv[i]);
        if (arg.isEmpty() || arg.startsWith("--measure-start"))
            continue;
        // A server's folder: sftp://[user@]host[:port]/path, taken as it is.
        if (const auto url = zev::remote::ParseRemoteUrl(QString::fromUtf8(arg))) {
            folders << url->ToString();
            continue;
        }
        if (!arg.startsWith('/'))
            arg = cwd + (cwd.endsWith('/') ? "" : "/") + arg;
        folders << QDir::cleanPath(zev::PathFromNative(arg));
    }
    return folders;
}

} // namespace

int main(int argc, char* argv[]) {
    zev::MarkMainEntered();
    zev::TuneAllocator();
    RequestSceneFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEV Vedovarov 1.03"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEV Vedovarov 1.03"));
    QApplication::setOrganizationName(QStringLiteral("Pelmora"));
    try {
        // Only the exact word, alone, opens the feedback window; anything else is folders.
        QStringList args = QApplication::arguments();
        const QString measureStart = zev::TakeMeasureStartSwitch(args);
        if (measureStart == QLatin1String("bare"))
            return zev::MeasureBareFirstFrame();
        if (args.size() == 2 && args.at(1) == QLatin1String("feedback")) {
            zev::FeedbackWindow feedback;
            feedback.show();
            return QApplication::exec();
        }
        // Without a GL context the window would stay blank and its loads would wait for a
        // scene that never comes: say so and end.
        zev::SceneContextCheck glCheck;
        zev::MainWindow window;
        window.SetStartFolders(StartFolders(argc, argv));
        if (!window.FormCreate())
            return 0;
        if (!measureStart.isEmpty())
            zev::ExitAfterFirstFrame(window);
        zev::InstallFrameStats(window);
        window.ShowAsSaved();
        // The window is on its way to the screen; its first frame comes from the event loop,
        // by which time the check has the driver loaded.
        if (QString why; !glCheck.Wait(&why)) {
            window.hide();
            QMessageBox::critical(nullptr, QApplication::applicationName(), why);
            return 1;
        }
        const int code = QApplication::exec();
        if (window.WorkAbandoned()) {
            // Settings are saved and the journal's temporary files removed by now; tearing the
            // window down (or the thread pool, which waits for its tasks) under a worker stuck
            // in a system call would hang or crash instead.
            std::fflush(nullptr);
            ::_exit(code);
        }
        return code;
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString());
    }
    return 0;
}
