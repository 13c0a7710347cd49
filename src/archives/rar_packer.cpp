#include "archives/rar_packer.h"

#include "archives/archive_ops_internal.h"

#include <QProcess>

namespace zev {

namespace {

QStringList FolderSwitch(const QString& innerFolder) {
    const QString folder = NormalisedMember(innerFolder);
    if (folder.isEmpty())
        return {};
    return {QStringLiteral("-ap") + folder + QLatin1Char('/')};
}

} // namespace

QStringList RarAddArguments(const QString& archive, const QStringList& files, const QString& innerFolder) {
    QStringList args{QStringLiteral("a"), QStringLiteral("-ep1")};
    args += FolderSwitch(innerFolder);
    args << QStringLiteral("-m4") << QStringLiteral("--") << archive;
    args += files;
    return args;
}

QStringList RarUpdateArguments(const QString& archive, const QString& file, const QString& innerFolder) {
    QStringList args{QStringLiteral("u"), QStringLiteral("-ep1")};
    args += FolderSwitch(innerFolder);
    args << QStringLiteral("-m4") << QStringLiteral("--") << archive << file;
    return args;
}

QStringList RarDeleteArguments(const QString& archive, const QStringList& members) {
    QStringList args{QStringLiteral("d"), QStringLiteral("--"), archive};
    for (const QString& m : members)
        args.append(NormalisedMember(m));
    return args;
}

ArchiveResult RunRarPacker(const ArchiveEnvironment& env, const QStringList& arguments) {
    if (env.WinRAR.isEmpty())
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1"));
    QProcess packer;
    packer.setProgram(env.WinRAR);
    packer.setArguments(arguments);
    packer.setStandardInputFile(QProcess::nullDevice());
    packer.setStandardOutputFile(QProcess::nullDevice());
    packer.setStandardErrorFile(QProcess::nullDevice());
    packer.start();
    if (!packer.waitForStarted(-1))
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1 (") + packer.errorString() +
                                      QLatin1Char(')'));
    ReportProgress(env, LastComponent(arguments.value(arguments.indexOf(QStringLiteral("--")) + 1)), 50);
    while (!packer.waitForFinished(200)) {
        if (packer.state() == QProcess::NotRunning)
            break;
        if (Cancelled(env)) {
            packer.kill();
            packer.waitForFinished(-1);
            ReportProgress(env, QString(), 0);
            return ArchiveResult::Failure(QStringLiteral("Cancelled"));
        }
    }
    ReportProgress(env, QString(), 0);
    if (packer.exitStatus() != QProcess::NormalExit)
        return ArchiveResult::Failure(env.PackerFailedText + QStringLiteral("-1 (") + packer.errorString() +
                                      QLatin1Char(')'));
    if (packer.exitCode() != 0)
        return ArchiveResult::Failure(env.PackerFailedText + QString::number(packer.exitCode()));
    return ArchiveResult::Success();
}

} // namespace zev
