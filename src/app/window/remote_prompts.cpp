#include "app/window/remote_prompts.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <optional>

namespace zev {

namespace {

// Runs ask on window's thread and waits for it; on that thread itself, directly.
template <typename Result>
Result OnGuiThread(QWidget* window, const std::function<Result()>& ask, Result fallback) {
    if (!window)
        return fallback;
    if (QThread::currentThread() == window->thread())
        return ask();
    Result result = fallback;
    QMetaObject::invokeMethod(
        window, [&] { result = ask(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

remote::ConnectOptions RemotePromptOptions(QWidget* window, std::function<QString(int)> text) {
    remote::ConnectOptions options;
    QPointer<QWidget> owner(window);
    options.AcceptUnknownHost = [owner, text](const remote::HostKeyQuestion& q) {
        return OnGuiThread<bool>(
            owner.data(),
            [&] {
                const QString where =
                    q.Port == 22 ? q.Host : QStringLiteral("[%1]:%2").arg(q.Host).arg(q.Port);
                // The language file keeps the line breaks of the text as "\n".
                const QString question = text(318).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                QMessageBox box(QMessageBox::Question, text(317),
                                question.arg(where, q.KeyType, q.Fingerprint),
                                QMessageBox::Yes | QMessageBox::No, owner.data());
                box.setDefaultButton(QMessageBox::No); // a stray Enter never trusts a key
                return box.exec() == QMessageBox::Yes;
            },
            false);
    };
    options.AskSecret = [owner, text](const QString& prompt, bool echo) -> std::optional<QByteArray> {
        struct Secret {
            bool Given = false;
            QByteArray Bytes;
        };
        Secret secret = OnGuiThread<Secret>(
            owner.data(),
            [&] {
                Secret s;
                // Held in memory only as long as the login needs it; never saved.
                QString answer = QInputDialog::getText(owner.data(), text(319), prompt,
                                                       echo ? QLineEdit::Normal : QLineEdit::Password,
                                                       QString(), &s.Given);
                s.Bytes = answer.toUtf8();
                answer.fill(u'\0');
                return s;
            },
            Secret{});
        if (!secret.Given)
            return std::nullopt;
        return std::make_optional(std::move(secret.Bytes));
    };
    return options;
}

} // namespace zev
