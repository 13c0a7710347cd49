#include "app/window/feedback_window.h"
#include "app/window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <QUrl>
#include <exception>

namespace {

// The scene draws with OpenGL 1.1 immediate mode and display lists, so it needs a
// compatibility profile, requested before the first widget exists.
void RequestSceneFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
}

} // namespace

int main(int argc, char* argv[]) {
    RequestSceneFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEV Vedovarov 1.03"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEV Vedovarov 1.03"));
    QApplication::setOrganizationName(QStringLiteral("Pelmora"));
    try {
        // Only the exact word opens the feedback window.
        const QStringList args = QApplication::arguments();
        if (args.size() >= 2 && args.at(1) == QLatin1String("feedback")) {
            zev::TForm11 feedback;
            feedback.show();
            return QApplication::exec();
        }
        zev::TForm1 window;
        // A folder on the command line (the desktop's "open with" of a folder) opens on the left.
        if (args.size() >= 2) {
            const QUrl url = QUrl::fromUserInput(args.at(1), QDir::currentPath(), QUrl::AssumeLocalFile);
            const QFileInfo folder(url.isLocalFile() ? url.toLocalFile() : args.at(1));
            if (folder.isDir())
                window.SetStartFolder(folder.absoluteFilePath());
        }
        if (!window.FormCreate())
            return 0;
        window.ShowAsSaved();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString());
    }
    return 0;
}
