#pragma once

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QList>

#include <atomic>
#include <memory>

class QLabel;

namespace zev {

// Facts about one or more files: name, place, type, size (folders counted on a worker, the
// figure growing while it counts), times, permissions and owner.
class PropertiesDialog : public QDialog {
    Q_OBJECT
public:
    PropertiesDialog(QWidget* parent, const QList<QByteArray>& nativePaths);
    ~PropertiesDialog() override;

    // Bytes and items below the paths, counted without following links; stops early when
    // *cancel is set. Public for tests.
    struct Totals {
        qint64 Bytes = 0;
        qint64 Files = 0;
        qint64 Folders = 0;
        qint64 Unreadable = 0;
    };
    static Totals Count(const QList<QByteArray>& nativePaths, const std::atomic<bool>* cancel,
                        const std::function<void(const Totals&)>& progress = {});
    // "rwxr-xr-x (755)" for a mode.
    static QString PermissionText(unsigned mode);

private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    QLabel* size_ = nullptr;
    // The count; the dialog waits for it when it goes (the count stops at the next entry once
    // cancelled), so the worker never reports to a dialog or an application that is gone.
    QFuture<void> counting_;
};

} // namespace zev
