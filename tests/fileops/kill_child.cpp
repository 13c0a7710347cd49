// The child of the kill-point tests: runs one write operation with the journal on and stops
// itself with SIGKILL the nth time the named fault point is reached, as a crash or kill -9
// would stop the program there.
//
//   kill_child JOURNAL_DIR POINT N copy SOURCE TARGET_FOLDER
//   kill_child JOURNAL_DIR POINT N move SOURCE TARGET_FOLDER        (the cross-device path)
//   kill_child JOURNAL_DIR POINT N extract ARCHIVE TARGET_FOLDER
//   kill_child JOURNAL_DIR POINT N zipadd ARCHIVE FILE...
//   kill_child JOURNAL_DIR POINT N zipdel ARCHIVE MEMBER...
//   kill_child JOURNAL_DIR POINT N rardel PACKER ARCHIVE MEMBER...   (through a rar packer)
//
// Exit code 0 when the operation succeeded, 1 when it failed, 2 on bad arguments.

#include "archives/archive_ops.h"
#include "fileops/file_engine.h"
#include "platform/fault_seam.h"
#include "platform/temp_journal.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char* g_point = "";
int g_left = 0;

int KillAt(const char* point, const QByteArray&) {
    if (std::strcmp(point, g_point) == 0 && --g_left == 0)
        std::raise(SIGKILL);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    using namespace zev;
    if (!TempJournal::Start(QByteArray(argv[1])))
        return 2;
    g_point = argv[2];
    g_left = std::atoi(argv[3]);
    SetFaultHook(&KillAt);
    const QByteArray op = argv[4];
    QStringList rest;
    for (int i = 5; i < argc; ++i)
        rest << QFile::decodeName(argv[i]);
    bool ok = false;
    fileops::OpContext ctx;
    ArchiveEnvironment env;
    if ((op == "copy" || op == "move") && rest.size() == 2) {
        const QByteArray source = QFile::encodeName(rest[0]), target = QFile::encodeName(rest[1]);
        ok = op == "copy" ? fileops::CopyItem(ctx, source, target)
                          : fileops::MoveItem(ctx, source, target, true);
    } else if (op == "extract" && rest.size() == 2) {
        ok = ExtractArchives(env, {rest[0]}, rest[1], false).Ok;
    } else if (op == "zipadd" && rest.size() >= 2) {
        ok = AddToArchive(env, rest[0], rest.mid(1), QString()).Ok;
    } else if (op == "zipdel" && rest.size() >= 2) {
        ok = DeleteMembers(env, rest[0], rest.mid(1)).Ok;
    } else if (op == "rardel" && rest.size() >= 3) {
        env.WinRAR = rest[0];
        env.use_WinRAR = true;
        ok = DeleteMembers(env, rest[1], rest.mid(2)).Ok;
    } else {
        return 2;
    }
    for (const fileops::OpError& e : ctx.Errors)
        std::fprintf(stderr, "%s\n", qPrintable(e.Text()));
    TempJournal::Stop();
    return ok ? 0 : 1;
}
