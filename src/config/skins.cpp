#include "config/skins.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>

namespace zev {

namespace {

// The style the application started with, remembered before any skin replaces it.
QString DefaultStyleName() {
    static const QString name = QApplication::style() != nullptr ? QApplication::style()->name() : QString();
    return name;
}

} // namespace

QStringList SkinNames(const QString& skinsDir) {
    QStringList names{QString::fromLatin1(kInternalSkinName)};
    for (const QString& key : QStyleFactory::keys())
        if (!names.contains(key, Qt::CaseInsensitive))
            names << key;
    const QStringList sheets = QDir(skinsDir).entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name);
    for (const QString& file : sheets) {
        const QString name = QFileInfo(file).completeBaseName();
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

bool ApplySkinByName(const QString& name, const QString& skinsDir) {
    DefaultStyleName();
    const QString sheetPath = skinsDir + name + QStringLiteral(".qss");
    QString sheet;
    bool found = name.isEmpty() || name == QLatin1String(kInternalSkinName);
    QString style = DefaultStyleName();
    // The name comes from the settings file: only a plain name may pick a sheet of the folder.
    const bool plainName = !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.');
    if (!found && plainName && QFileInfo(sheetPath).isFile()) {
        if (QFile f(sheetPath); f.open(QIODevice::ReadOnly)) {
            sheet = QString::fromUtf8(f.readAll());
            found = true;
        }
    }
    if (!found && QStyleFactory::keys().contains(name, Qt::CaseInsensitive)) {
        style = name;
        found = true;
    }
    // Sheets are drawn over the Fusion style, which follows them in every widget.
    if (!sheet.isEmpty())
        style = QStringLiteral("Fusion");
    if (!style.isEmpty() && (QApplication::style() == nullptr ||
                             QApplication::style()->name().compare(style, Qt::CaseInsensitive) != 0))
        QApplication::setStyle(style);
    qApp->setStyleSheet(sheet);
    return found;
}

} // namespace zev
