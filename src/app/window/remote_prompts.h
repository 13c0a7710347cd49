#pragma once

// The window's side of remote folders: the questions a connection asks (an unknown host key,
// a password) shown as boxes on the GUI thread while the worker that connects waits, and a
// way to run a remote step from the GUI thread without stopping the window.

#include "remote/remote_session.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace zev {

// Options whose questions show boxes over window (texts: the language entries). Every answer is
// given on the GUI thread; the worker that asks waits for it.
remote::ConnectOptions RemotePromptOptions(QWidget* window, std::function<QString(int)> text);

// Runs work on a worker and keeps the window's event loop going until it ends (the window
// draws, and a question the work asks is shown), then returns its result.
template <typename Work> auto RunOffGuiThread(Work work) -> decltype(work()) {
    using Result = decltype(work());
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(work)));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return watcher.result();
}

} // namespace zev
