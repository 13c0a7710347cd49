#include "app/window/panel_controller.h"

#include "archives/archive_path.h"
#include "archives/archive_service.h"
#include "panels/refresh.h"
#include "platform/mount_watch.h"
#include "scene/gl_names.h"
#include "scene/icon_textures.h"
#include "scene/scene_widget.h"

#include <QFutureWatcher>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace zev {

PanelController::PanelController(PanelsState& panels, SceneState& scene, SceneWidget* view, QObject* parent)
    : QObject(parent), panels_(panels), scene_(scene), view_(view) {
    for (auto& g : generations_)
        g = std::make_shared<LoadGeneration>();
    // While a finished load waits for its side to turn away, look again every 25 ms.
    flipTimer_.setInterval(25);
    connect(&flipTimer_, &QTimer::timeout, this, &PanelController::TryExchange);
    watchDelay_.setSingleShot(true);
    watchDelay_.setInterval(400);
    connect(&watchDelay_, &QTimer::timeout, this, &PanelController::WatchTick);
    // Spare icon names are made a moment after a load, while nothing else happens.
    poolRefill_.setSingleShot(true);
    poolRefill_.setInterval(400);
    connect(&poolRefill_, &QTimer::timeout, this, &PanelController::RootTick);
    mounts_ = new MountWatch(this);
    connect(mounts_, &MountWatch::changed, this, &PanelController::MountsChanged);
}

PanelController::~PanelController() {
    for (auto& g : generations_)
        g->CancelAll();
}

bool PanelController::Loading() const {
    return Loading(1) || Loading(2);
}

void PanelController::LoadWobble() {
    for (int side = 1; side <= 2; ++side) {
        const auto& pending = pending_[static_cast<size_t>(side - 1)];
        FilePanel& panel = panels_.Side(side);
        if (pending && !pending->result && pending->waitForFlip && panel.TurnAngle == 0)
            panel.TurnAngle = 6;
    }
}

bool PanelController::Loading(int side) const {
    return pending_[static_cast<size_t>(side - 1)].has_value();
}

void PanelController::LoadPanel(const QString& pathWithMask, int side, const QString& selectName,
                                const QByteArray& nativeLocation) {
    const size_t i = static_cast<size_t>(side - 1);
    LoadRequest request;
    request.Location = pathWithMask;
    request.NativeLocation = nativeLocation;
    request.SelectName = selectName;
    request.ArchiveFolderTypeName = languageText ? languageText(62) : QString();
    request.ResolveNested = resolveNested;
    request.Remote = remote;
    request.Order = panels_.Side(side).Order;
    request.Generation = generations_[i];
    request.Ticket = generations_[i]->Begin();
    pending_[i] = Pending{request.Ticket, false, true, std::nullopt};
    UpdateFreeText(panels_.Side(side));

    auto* watcher = new QFutureWatcher<LoadedPanel>(this);
    const quint64 ticket = request.Ticket;
    connect(watcher, &QFutureWatcher<LoadedPanel>::finished, this, [this, watcher, side, ticket] {
        LoadedPanel loaded = watcher->future().takeResult();
        watcher->deleteLater();
        Finished(side, ticket, std::move(loaded));
    });
    watcher->setFuture(StartLoadPanel(std::move(request)));
}

void PanelController::LoadDrives(int side, bool waitForFlip) {
    const size_t i = static_cast<size_t>(side - 1);
    const quint64 ticket = generations_[i]->Begin();
    pending_[i] = Pending{ticket, true, waitForFlip, std::nullopt};
    const quint64 serial = ++drivesSerial_;
    auto* watcher = new QFutureWatcher<LoadedPanel>(this);
    connect(watcher, &QFutureWatcher<LoadedPanel>::finished, this, [this, watcher, side, ticket, serial] {
        LoadedPanel loaded = watcher->future().takeResult();
        watcher->deleteLater();
        const auto& pending = pending_[static_cast<size_t>(side - 1)];
        const bool sideMovedOn = !pending || pending->ticket != ticket;
        if (serial == drivesSerial_ && sideMovedOn && loaded.Status == LoadStatus::Loaded) {
            pendingDriveCards_ = DriveNames(loaded);
            TryExchange();
            return;
        }
        Finished(side, ticket, std::move(loaded));
    });
    watcher->setFuture(StartLoadDrives(remote ? remote->RecentHosts() : QStringList()));
}

void PanelController::ShowContent(int side, LoadedPanel loaded) {
    const size_t i = static_cast<size_t>(side - 1);
    FilePanel& panel = panels_.Side(side);
    if (panel.TurnAngle < 1)
        panel.TurnAngle = 90;
    panel.Path = loaded.Path;
    panel.ResultsCaption = loaded.ResultsCaption;
    const quint64 ticket = generations_[i]->Begin();
    pending_[i] = Pending{ticket, false, true, std::move(loaded)};
    TryExchange();
}

void PanelController::Finished(int side, quint64 ticket, LoadedPanel loaded) {
    const size_t i = static_cast<size_t>(side - 1);
    auto& pending = pending_[i];
    if (!pending || pending->ticket != ticket || loaded.Status == LoadStatus::Cancelled) {
        // An outdated result: a newer load of this side brings its own content.
        return;
    }
    switch (loaded.Status) {
    case LoadStatus::Loaded:
        break;
    case LoadStatus::DriveNotReady:
        pending.reset();
        if (onFailed)
            onFailed(side);
        // A server that cannot be reached says why (no answer, a changed host key, a refused
        // login): a general "not ready" would hide what the user must know.
        if (showNotReady)
            showNotReady(languageText ? languageText(26) : QString(),
                         ArchiveService::IsRemote(loaded.Path) && !loaded.Message.isEmpty()
                             ? loaded.Message
                             : (languageText ? languageText(104) : QString()));
        return;
    case LoadStatus::FolderUnreadable:
    case LoadStatus::ArchiveUnreadable:
    case LoadStatus::Cancelled:
        pending.reset();
        if (onFailed)
            onFailed(side);
        if (showStatus)
            showStatus(loaded.Message);
        return;
    }
    pending->result = std::move(loaded);
    TryExchange();
}

QStringList PanelController::DriveNames(const LoadedPanel& loaded) {
    QStringList names;
    names.reserve(loaded.Content.Names.size());
    for (int k = 0; k < loaded.Content.Names.size(); ++k)
        names.append(loaded.Content.Names.Item(k).Name);
    return names;
}

void PanelController::ApplyDriveCards(const QStringList& names) {
    ReleaseDriveGl(panels_.Drives);
    panels_.Drives.Reset(names);
    MakeDriveTextures(panels_.Drives);
}

void PanelController::TryExchange() {
    bool waiting = false;
    if (pendingDriveCards_) {
        if (view_->isValid()) {
            view_->makeCurrent();
            ApplyDriveCards(*pendingDriveCards_);
            view_->doneCurrent();
            pendingDriveCards_.reset();
            view_->update();
        } else {
            waiting = true;
        }
    }
    for (int side = 1; side <= 2; ++side) {
        auto& pending = pending_[static_cast<size_t>(side - 1)];
        if (!pending || !pending->result)
            continue;
        // The new content goes in only once the old one has turned away, and only
        // when the scene can make its textures.
        if ((pending->waitForFlip && panels_.Side(side).TurnAngle != 0) || !view_->isValid()) {
            waiting = true;
            continue;
        }
        Exchange(side, *pending);
        pending.reset();
    }
    if (waiting && !flipTimer_.isActive())
        flipTimer_.start();
    else if (!waiting)
        flipTimer_.stop();
}

void PanelController::Exchange(int side, Pending& pending) {
    FilePanel& panel = panels_.Side(side);
    LoadedPanel& loaded = *pending.result;
    view_->makeCurrent();
    if (pending.drives) {
        ApplyDriveCards(DriveNames(loaded));
        pendingDriveCards_.reset();
    }
    MakeRowTextures(loaded.Content);
    ExchangeContent(panel, loaded, scene_.Lines, scene_.LineWidth, !panels_.Selection.empty());
    // The order changed while the content was on its way.
    if (!pending.drives && loaded.Order != panel.Order) {
        ResortSide(panel, panel.Order, scene_.Lines, scene_.LineWidth, !panels_.Selection.empty());
        MakeRowTextures(panel.Rows, panel.TypeTextures, !panel.Names.IsKeyOrdered());
    }
    // The side's previous lists come back in loaded.Content: their GL objects go,
    // the records stay as the spare set of the next load.
    ReleaseRowGl(loaded.Content);
    ReleaseRowGl(panels_.Spare);
    // The spare set this replaces may hold 100,000 records; freeing them is left to a
    // pool thread (their GL names are gone already), so the frames keep coming.
    auto old = std::make_shared<PanelContent>(std::move(panels_.Spare));
    panels_.Spare = std::move(loaded.Content);
    QThreadPool::globalInstance()->start([dead = std::move(old)]() mutable { dead.reset(); });
    ReleaseList(panel.HeaderList);
    view_->doneCurrent();

    MarkSelectedRows(panel, panels_.Selection);
    const size_t i = static_cast<size_t>(side - 1);
    if (!pending.drives) {
        if (!panel.SearchResults)
            panels_.Drives.RememberDirectory(panel.Path, side);
        UpdateFreeText(panel);
        // The watches follow the side: its folder (or the folder holding its
        // archive), opened by the load before it read the folder, and the free space of
        // its volume.
        dirNotifiers_[i].reset(); // before the descriptor it watches goes
        if (loaded.Watch && loaded.Watch->IsOpen())
            dirWatch_[i] = std::move(*loaded.Watch);
        else if (loaded.WatchDirectory.isEmpty())
            dirWatch_[i].Close(); // search results: nothing to watch
        else
            dirWatch_[i].Open(loaded.WatchDirectory);
        rootWatch_[i].Open(loaded.Root);
        ArmWatch(i);
    } else {
        dirNotifiers_[i].reset();
        dirWatch_[i].Close();
        rootWatch_[i].Close();
    }
    poolRefill_.start();
    if (onLoaded)
        onLoaded(side);
    view_->update();
}

void PanelController::ReleaseGl() {
    ReleaseDriveGl(panels_.Drives);
    for (FilePanel& side : panels_.Sides) {
        ReleaseRowGl(side);
        ReleaseList(side.HeaderList);
    }
    ReleaseRowGl(panels_.Spare);
}

} // namespace zev

namespace zev {

void PanelController::CloseWatches() {
    for (auto& n : dirNotifiers_)
        n.reset();
    watchDelay_.stop();
    poolRefill_.stop();
    for (auto& w : dirWatch_)
        w.Close();
    for (auto& w : rootWatch_)
        w.Close();
}

void PanelController::ArmWatch(size_t i) {
    dirNotifiers_[i].reset();
    if (!dirWatch_[i].IsOpen())
        return;
    dirNotifiers_[i] = std::make_unique<QSocketNotifier>(dirWatch_[i].Descriptor(), QSocketNotifier::Read);
    QSocketNotifier* notifier = dirNotifiers_[i].get();
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        // The events stay queued until the check drains them; until then this side's watch
        // sleeps.
        notifier->setEnabled(false);
        if (!watchDelay_.isActive())
            watchDelay_.start();
    });
}

void PanelController::WatchTick() {
    // Watches whose events are still queued after this (a side busy loading or refreshing)
    // wake again at once and bring another check 400 ms later.
    const auto rearm = qScopeGuard([this] {
        for (auto& n : dirNotifiers_)
            if (n)
                n->setEnabled(true);
    });
    for (int side = 1; side <= 2; ++side) {
        const size_t i = static_cast<size_t>(side - 1);
        // A refresh on its way or a load about to exchange the lists: the watch
        // keeps its events for a later tick.
        if (refreshing_[i] || pending_[i] || !dirWatch_[i].IsOpen())
            continue;
        if (panels_.Side(side).ArchiveMode != 0 && panels_.ArchiveBusy.load())
            continue;
        if (panels_.Side(side).SearchResults || !dirWatch_[i].Signalled())
            continue;
        // Whatever changed in the folder took or gave back space on its volume.
        CheckFreeSpace(side);
        FilePanel& panel = panels_.Side(side);
        if (panel.ArchiveMode != 0 && !CheckArchiveChange(panel).Changed)
            continue;
        StartRefresh(side);
    }
}

void PanelController::RefreshRemoteSides() {
    // Nothing watches a server's folder: the sides that show one are read again after a
    // command that may have changed it.
    for (int side = 1; side <= 2; ++side) {
        const size_t i = static_cast<size_t>(side - 1);
        const FilePanel& panel = panels_.Side(side);
        if (panel.ArchiveMode == ArchiveModeRemote && !panel.SearchResults && !refreshing_[i] && !pending_[i])
            StartRefresh(side);
    }
}

void PanelController::StartRefresh(int side) {
    {
        const size_t i = static_cast<size_t>(side - 1);
        FilePanel& panel = panels_.Side(side);
        refreshing_[i] = true;
        RefreshRequest request =
            MakeRefreshRequest(panel, languageText ? languageText(62) : QString(), virtualPathOf);
        request.Remote = remote;
        auto* watcher = new QFutureWatcher<RefreshContent>(this);
        connect(watcher, &QFutureWatcher<RefreshContent>::finished, this, [this, watcher, side, i, order = request.Order] {
            RefreshContent content = watcher->future().takeResult();
            watcher->deleteLater();
            refreshing_[i] = false;
            // A load that started meanwhile brings the newer picture of the side.
            if (pending_[i] || !view_->isValid())
                return;
            FilePanel& target = panels_.Side(side);
            view_->makeCurrent();
            const MergeResult merged = ApplyRefresh(
                target, std::move(content), scene_.Lines, scene_.LineWidth, !panels_.Selection.empty(),
                [](Finfo& row) { ReleaseRowGl(row); }, [](Finfo&) {});
            // The order changed while the enumeration ran: the merged rows follow it now.
            if (merged.Applied && order != target.Order)
                ResortSide(target, target.Order, scene_.Lines, scene_.LineWidth, !panels_.Selection.empty());
            if (merged.Applied) {
                if (merged.RowsChanged() || order != target.Order)
                    MakeRowTextures(target.Rows, target.TypeTextures, !target.Names.IsKeyOrdered());
                ReleaseList(target.HeaderList);
            }
            view_->doneCurrent();
            if (merged.Applied) {
                MarkSelectedRows(target, panels_.Selection);
                if (onRefreshed)
                    onRefreshed(side);
                view_->update();
            }
        });
        watcher->setFuture(QtConcurrent::run([request] { return EnumerateForRefresh(request); }));
    }
}

void PanelController::CheckFreeSpace(int side) {
    const size_t i = static_cast<size_t>(side - 1);
    if (!rootWatch_[i].IsOpen() || !rootWatch_[i].Signalled())
        return;
    UpdateFreeText(panels_.Side(side));
    if (onFreeSpace)
        onFreeSpace(side);
}

void PanelController::MountsChanged() {
    bool listed = false;
    for (int side = 1; side <= 2; ++side)
        if (panels_.Side(side).Path == kDrivePath && !Loading(side)) {
            LoadDrives(side, false);
            listed = true;
        }
    if (!listed)
        RefreshDriveCards();
    RootTick();
}

void PanelController::RefreshDriveCards() {
    const quint64 serial = ++drivesSerial_;
    auto* watcher = new QFutureWatcher<LoadedPanel>(this);
    connect(watcher, &QFutureWatcher<LoadedPanel>::finished, this, [this, watcher, serial] {
        LoadedPanel loaded = watcher->future().takeResult();
        watcher->deleteLater();
        if (serial != drivesSerial_ || loaded.Status != LoadStatus::Loaded)
            return; // a newer list is on its way
        pendingDriveCards_ = DriveNames(loaded);
        TryExchange();
    });
    watcher->setFuture(StartLoadDrives());
}

void PanelController::RootTick() {
    for (int side = 1; side <= 2; ++side)
        CheckFreeSpace(side);
    // Spare icon names for the next load, made while nothing else happens (and the context
    // is made current only when there is something to make).
    IconTextures& icons = view_->renderer().iconTextures();
    if (view_->isValid() && icons.PooledIconNames() < IconTextures::kPoolRefill) {
        view_->makeCurrent();
        icons.RefillPool();
        view_->doneCurrent();
    }
}

} // namespace zev
