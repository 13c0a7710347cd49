// Remote folders against OpenSSH's own client, both talking to a local test sshd (the one the
// tests start: tests/remote/sshd_fixture.h) on 127.0.0.1.
//
// BM_SftpDownload: a 100 MiB file on the server, copied into a local folder the way F5 does it
// (ArchiveService::ExtractForCopy: pipelined reads, a temporary name, renamed once complete).
// Floor: `sftp -b` with "get" of the same file into the same folder.
// BM_SftpList/N: a folder of N files, loaded into a side's content the way a panel load does it
// (LoadPanelContent: listing, sorting, rows). Floor: `sftp -b` with "ls -l" of that folder.
//
// Both sides pay for a whole connection each iteration (key exchange, login): the pool is
// emptied before every timed run, as the floor starts a new process. The floor runs with the
// timing paused; "ratio" is the summed timed time over the summed floor time.

#include "../tests/remote/sshd_fixture.h"

#include "archives/archive_service.h"
#include "panels/panel_loader.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using zev::testing::TestServer;

struct Fixture {
    std::unique_ptr<TestServer> server;
    QString error;
};

Fixture& Server() {
    static Fixture f = [] {
        Fixture x;
        x.server = std::make_unique<TestServer>();
        x.server->Start(&x.error);
        return x;
    }();
    return f;
}

// Runs OpenSSH's sftp client with the batch file commands; false when it fails.
bool RunSftp(const TestServer& s, const QString& commands) {
    QTemporaryDir dir;
    const QString batch = dir.filePath("batch");
    zev::testing::WriteText(batch, commands.toUtf8());
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("sftp", {"-q", "-b", batch, "-P", QString::number(s.Port), "-i", s.ClientSsh + "/id_ed25519",
                     "-o", "UserKnownHostsFile=" + s.ClientSsh + "/known_hosts", "-o",
                     "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-F", "/dev/null", "127.0.0.1"});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void Report(benchmark::State& state, double timed, double floor, int iterations) {
    state.counters["ratio"] = floor > 0 ? timed / floor : 0;
    state.counters["floor_ms"] = iterations > 0 ? floor * 1000 / iterations : 0;
}

void BM_SftpDownload(benchmark::State& state) {
    Fixture& f = Server();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    TestServer& s = *f.server;
    const qint64 size = 100 * 1024 * 1024;
    if (QFileInfo(s.Files + "/big.bin").size() != size) {
        QFile out(s.Files + "/big.bin");
        out.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 100; ++i) {
            block.fill(char('a' + i % 26));
            out.write(block);
        }
    }
    zev::ArchiveServiceSettings settings;
    QTemporaryDir local;
    settings.TempFolder = local.path() + "/tmp/";
    settings.Remote = s.Options();
    zev::ArchiveService service(std::move(settings));
    const QString target = local.path() + "/down/";
    QDir().mkpath(target);
    double timed = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target + "big.bin");
        auto t0 = Clock::now();
        if (!RunSftp(s, "get " + s.Files + "/big.bin " + target + "big.bin\n")) {
            state.SkipWithError("the sftp client failed");
            return;
        }
        floor += std::chrono::duration<double>(Clock::now() - t0).count();
        QFile::remove(target + "big.bin");
        service.Remote().DropIdle();
        state.ResumeTiming();
        t0 = Clock::now();
        QStringList extracted, plain;
        const zev::ArchiveResult r =
            service.ExtractForCopy(service.Environment(), {s.Url("/big.bin")}, target, extracted, plain);
        timed += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!r.Ok) {
            state.SkipWithError(r.Error.toStdString().c_str());
            return;
        }
        ++n;
    }
    state.SetBytesProcessed(int64_t(size) * n);
    Report(state, timed, floor, n);
}
BENCHMARK(BM_SftpDownload)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SftpList(benchmark::State& state) {
    Fixture& f = Server();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    TestServer& s = *f.server;
    const int count = int(state.range(0));
    const QString folder = s.Files + "/list" + QString::number(count);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            QFile file(folder + QStringLiteral("/file_%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
    zev::remote::RemoteFiles files(s.Options());
    double timed = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t0 = Clock::now();
        if (!RunSftp(s, "ls -l " + folder + "\n")) {
            state.SkipWithError("the sftp client failed");
            return;
        }
        floor += std::chrono::duration<double>(Clock::now() - t0).count();
        files.DropIdle();
        state.ResumeTiming();
        t0 = Clock::now();
        zev::LoadRequest request;
        request.Location = s.Url("/list" + QString::number(count) + "/*.*");
        request.Remote = &files;
        const zev::LoadedPanel loaded = zev::LoadPanelContent(request);
        timed += std::chrono::duration<double>(Clock::now() - t0).count();
        if (loaded.Status != zev::LoadStatus::Loaded || loaded.Content.Names.size() != count) {
            state.SkipWithError(("the load failed: " + loaded.Message).toStdString().c_str());
            return;
        }
        ++n;
    }
    Report(state, timed, floor, n);
}
BENCHMARK(BM_SftpList)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
