/*
 * Builds a dialog describing one or more native paths. For a single path it reads the entry with
 * lstat and shows its name, folder, type (with a link's target), three times, permissions and
 * owner; for several paths it shows only their number. In both cases, when a size row exists,
 * Count sums sizes on a pool thread, walking folders by descriptor without following links, and
 * posts partial totals by queued calls that rewrite the size label. The destructor sets the shared
 * cancel flag and then waits, so the walk stops at its next entry before the dialog goes.
 */
#include "app/window/properties_dialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <QVBoxLayout>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace zev {
namespace {

QString UserName(uid_t uid) {
    // getpwuid_r fills a caller-owned buffer; when it fails, finds no entry or the buffer is too
    // small, the numeric uid is shown instead.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* out = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &out) == 0 && out)
        return QString::fromLocal8Bit(out->pw_name);
    return QString::number(uid);
}

QString GroupName(gid_t gid) {
    std::vector<char> buf(16384);
    group gr{};
    group* out = nullptr;
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &out) == 0 && out)
        return QString::fromLocal8Bit(out->gr_name);
    return QString::number(gid);
}

QString TimeText(const timespec& t) {
    // Seconds and nanoseconds become milliseconds, dropping the rest: tv_sec 10 and tv_nsec
    // 2,500,000 give 10002 ms.
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000),
                              QLocale::LongFormat);
}

QString SizeText(const PropertiesDialog::Totals& t) {
    QString text = QLocale().formattedDataSize(t.Bytes) + QStringLiteral(" (") + QLocale().toString(t.Bytes) +
                   QStringLiteral(" bytes)");
    // File and folder counts appear only when more than one item was counted, so a single plain
    // file shows just its two byte figures.
    if (t.Files + t.Folders > 1)
        text += QStringLiteral(", %1 files, %2 folders").arg(QLocale().toString(t.Files), QLocale().toString(t.Folders));
    if (t.Unreadable > 0)
        text += QStringLiteral(", %1 unreadable").arg(t.Unreadable);
    return text;
}

// Walks below an open folder without following links.
void CountBelow(int dirFd, PropertiesDialog::Totals& t, const std::atomic<bool>* cancel,
                const std::function<void(const PropertiesDialog::Totals&)>& progress) {
    // On success the DIR takes over dirFd and closedir below closes it; on failure the descriptor
    // is closed here.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        ++t.Unreadable;
        return;
    }
    while (dirent* e = readdir(dir)) {
        // Cancellation is checked once per entry, so a cancelled walk stops at the next name it
        // reads.
        if (cancel && cancel->load())
            break;
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        struct stat st{};
        // With AT_SYMLINK_NOFOLLOW a link is not a folder here: it is counted as a file with the
        // link's own size.
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++t.Unreadable;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ++t.Folders;
            // O_NOFOLLOW keeps the walk from entering a link that replaced the folder after
            // fstatat.
            const int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                ++t.Unreadable;
            else
                CountBelow(fd, t, cancel, progress);
        } else {
            ++t.Files;
            t.Bytes += st.st_size;
        }
        // Progress goes out each time files plus folders reach a multiple of 1024, for example at
        // 1024 and 2048; skipped unreadable entries never trigger it.
        if (progress && ((t.Files + t.Folders) & 1023) == 0)
            progress(t);
    }
    closedir(dir);
}

} // namespace

PropertiesDialog::Totals PropertiesDialog::Count(const QList<QByteArray>& nativePaths,
                                                 const std::atomic<bool>* cancel,
                                                 const std::function<void(const Totals&)>& progress) {
    Totals t;
    for (const QByteArray& p : nativePaths) {
        struct stat st{};
        // Each given path is itself counted: a folder adds one to Folders before its contents are
        // walked.
        if (lstat(p.constData(), &st) != 0) {
            ++t.Unreadable;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ++t.Folders;
            const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                ++t.Unreadable;
            else
                CountBelow(fd, t, cancel, progress);
        } else {
            ++t.Files;
            t.Bytes += st.st_size;
        }
    }
    return t;
}

QString PropertiesDialog::PermissionText(unsigned mode) {
    const char* letters = "rwxrwxrwx";
    QString text;
    for (int i = 0; i < 9; ++i)
        text += (mode & (0400u >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    // The octal figure keeps special bits and pads to three digits: 04755 shows as 4755, 0644 as
    // 644.
    return text + QStringLiteral(" (%1)").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

PropertiesDialog::PropertiesDialog(QWidget* parent, const QList<QByteArray>& nativePaths)
    : QDialog(parent), cancel_(std::make_shared<std::atomic<bool>>(false)) {
    setWindowTitle(tr("Properties"));
    auto* form = new QFormLayout;
    // Only names may wrap (they can be any length); a date or a size broken over two lines
    // reads wrongly, and those lines set the dialog's width.
    auto add = [&](const QString& label, const QString& value, bool wrap = false) {
        auto* v = new QLabel(value);
        v->setObjectName(label);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(wrap);
        form->addRow(label, v);
        return v;
    };
    if (nativePaths.size() == 1) {
        const QByteArray& p = nativePaths.first();
        const QString path = QFile::decodeName(p);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        add(tr("Name:"), path.mid(slash + 1), true);
        // A name directly under the root (slash at 0) gets "/" as its folder.
        add(tr("Folder:"), slash > 0 ? path.left(slash) : QStringLiteral("/"), true);
        struct stat st{};
        if (lstat(p.constData(), &st) == 0) {
            QString type = S_ISLNK(st.st_mode) ? tr("link") : QMimeDatabase().mimeTypeForFile(path).comment();
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                // readlink does not terminate the text, so only its n bytes are used.
                const ssize_t n = readlink(p.constData(), target, sizeof target - 1);
                if (n > 0)
                    type += QStringLiteral(" → ") + QFile::decodeName(QByteArray(target, int(n)));
            }
            add(tr("Type:"), type, true);
            // The size row exists only when lstat succeeded or several paths were given; without
            // it no count starts.
            size_ = add(tr("Size:"), tr("counting..."));
            add(tr("Modified:"), TimeText(st.st_mtim));
            add(tr("Accessed:"), TimeText(st.st_atim));
            add(tr("Changed:"), TimeText(st.st_ctim));
            add(tr("Permissions:"), PermissionText(st.st_mode));
            add(tr("Owner:"), UserName(st.st_uid) + QStringLiteral(" / ") + GroupName(st.st_gid));
        } else {
            add(tr("Error:"), QString::fromLocal8Bit(strerror(errno)));
        }
    } else {
        add(tr("Items:"), QLocale().toString(nativePaths.size()));
        size_ = add(tr("Size:"), tr("counting..."));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    if (!size_)
        return;
    // The count runs on a pool thread and reports by queued calls to the dialog, which waits
    // for it when it closes; queued calls still pending then go with the dialog.
    auto cancel = cancel_;
    counting_ = QtConcurrent::run([nativePaths, cancel, this]() {
        auto post = [this](const Totals& t, bool done) {
            // Queued calls run on the dialog's thread, so only that thread touches the label.
            QMetaObject::invokeMethod(
                this, [this, t, done] { size_->setText(SizeText(t) + (done ? QString() : QStringLiteral(" ..."))); },
                Qt::QueuedConnection);
        };
        const Totals t = Count(nativePaths, cancel.get(), [&](const Totals& part) { post(part, false); });
        // A cancelled count posts no final total.
        if (!cancel->load())
            post(t, true);
    });
}

PropertiesDialog::~PropertiesDialog() {
    // The flag is set before waiting so the walk ends at its next entry rather than finishing the
    // whole tree.
    cancel_->store(true);
    counting_.waitForFinished();
}

} // namespace zev
