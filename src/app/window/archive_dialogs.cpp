/*
 * Builds the pack and unpack dialogs and the naming rules behind the pack dialog's edit field.
 * PackDialog proposes an archive path from the target folder and the first source. Each click on a
 * radio button rewrites only the extension of whatever is typed, while type_ keeps the choice for
 * Type(). UnpackDialog shows the folder and the own-folder box, and TargetFolder() makes the typed
 * folder end in a slash. Both dialogs share one Yes/No row whose buttons accept or reject them.
 */
#include "app/window/archive_dialogs.h"

#include "settings/language.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zev {

namespace {

QString ExtensionOf(int type) {
    // Any type other than 2 gets .zip, so an unknown type number falls back to zip instead of
    // failing.
    return type == 2 ? QStringLiteral(".rar") : QStringLiteral(".zip");
}

// Appends the Yes/No row shared by both dialogs. Yes is the default button, so Enter accepts, and
// the stretch after the buttons keeps them at the left. The buttons belong to dialog and the row
// to layout, so Qt frees them with the dialog.
void AddButtons(QDialog* dialog, QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    auto* yes = new QPushButton(ActiveText(entry::Yes), dialog);
    yes->setObjectName(QStringLiteral("sBitBtn1"));
    yes->setDefault(true);
    auto* no = new QPushButton(ActiveText(entry::No), dialog);
    no->setObjectName(QStringLiteral("sBitBtn2"));
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(yes);
    row->addWidget(no);
    row->addStretch();
    layout->addLayout(row);
}

} // namespace

QString WithArchiveExtension(const QString& text, int type) {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // The dot counts only when it lies in the last path component and is not its first character.
    // "/tmp/x.tar" has dot 6 > 4+1 and becomes "/tmp/x.zip". "/a/b.c/file" has dot 4, not above
    // 6+1, so it keeps its whole text and becomes "/a/b.c/file.zip". "/tmp/.hidden" has dot 5, not
    // above 5, and becomes "/tmp/.hidden.zip". With no slash, slash is -1, so a leading dot is
    // kept too.
    const QString stem = dot > slash + 1 ? text.left(dot) : text;
    return stem + ExtensionOf(type);
}

QString ProposeArchiveName(const QString& targetFolder, const QString& firstSource, int type) {
    QString source = firstSource;
    // Trailing slashes are removed first, so a folder source like "/home/u/docs/" yields the name
    // "docs" instead of an empty one.
    while (source.endsWith(QLatin1Char('/')))
        source.chop(1);
    // With no slash left, lastIndexOf gives -1 and mid(0) keeps the whole string. An empty
    // firstSource leaves name empty, and the result is the folder followed directly by the
    // extension.
    const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    // A slash is added only when missing, so folder and name are never run together.
    const QString folder = targetFolder.endsWith(QLatin1Char('/')) ? targetFolder : targetFolder + QLatin1Char('/');
    return WithArchiveExtension(folder + name, type);
}

// Texts come from language by number. The edit and radio buttons are public members under fixed
// object names (sEdit1, sRadioButton1, ...), so callers can reach them directly.
PackDialog::PackDialog(QWidget* parent, const QStringList& sources, const QString& targetFolder, int type, bool rarAvailable,
               const std::function<QString(int)>& language)
    : QDialog(parent), sources_(sources), targetFolder_(targetFolder) {
    setObjectName(QStringLiteral("PackDialog"));
    setWindowTitle(language(45));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(language(47), this);
    label->setObjectName(QStringLiteral("sLabel1"));
    layout->addWidget(label);
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setMinimumWidth(385);
    layout->addWidget(sEdit1);
    auto* group = new QGroupBox(language(48), this);
    group->setObjectName(QStringLiteral("sRadioGroup1"));
    auto* groupLayout = new QVBoxLayout(group);
    sRadioButton1 = new QRadioButton(QStringLiteral("Zip"), group);
    sRadioButton1->setObjectName(QStringLiteral("sRadioButton1"));
    sRadioButton2 = new QRadioButton(language(49), group);
    sRadioButton2->setObjectName(QStringLiteral("sRadioButton2"));
    // Without a RAR packer the second button stays disabled, so zip is the only type that can be
    // clicked.
    sRadioButton2->setEnabled(rarAvailable);
    groupLayout->addWidget(sRadioButton1);
    groupLayout->addWidget(sRadioButton2);
    layout->addWidget(group, 0, Qt::AlignRight);
    AddButtons(this, layout);

    // A requested type 2 is honoured only when RAR is available; every other case, unknown numbers
    // included, starts as zip (1). The checked button and the proposed name are then both set from
    // this corrected type, so they agree from the start.
    type_ = (type == 2 && rarAvailable) ? 2 : 1;
    (type_ == 2 ? sRadioButton2 : sRadioButton1)->setChecked(true);
    // sources_.value(0) gives an empty string when there are no sources, instead of indexing out
    // of range.
    sEdit1->setText(ProposeArchiveName(targetFolder_, sources_.value(0), type_));
    // Connected after the initial check and on clicked, which setChecked does not emit, so only
    // user clicks rewrite the name.
    connect(sRadioButton1, &QRadioButton::clicked, this, [this] { SetType(1); });
    connect(sRadioButton2, &QRadioButton::clicked, this, [this] { SetType(2); });
}

void PackDialog::SetType(int type) {
    type_ = type;
    // Only the extension of the text as edited is rewritten, so a name the user changed is kept.
    // Clicking the button already chosen just reapplies the same extension.
    sEdit1->setText(WithArchiveExtension(sEdit1->text(), type));
}

QString PackDialog::ArchivePath() const {
    // Surrounding spaces are dropped; otherwise the path comes back as typed and may be empty.
    return sEdit1->text().trimmed();
}

UnpackDialog::UnpackDialog(QWidget* parent, const QString& targetFolder, bool ownFolders,
               const std::function<QString(int)>& language)
    : QDialog(parent) {
    setObjectName(QStringLiteral("UnpackDialog"));
    setWindowTitle(language(46));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(language(50), this);
    label->setObjectName(QStringLiteral("sLabel1"));
    layout->addWidget(label);
    sEdit1 = new QLineEdit(targetFolder, this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setMinimumWidth(385);
    layout->addWidget(sEdit1);
    sCheckBox1 = new QCheckBox(language(51), this);
    sCheckBox1->setObjectName(QStringLiteral("sCheckBox1"));
    sCheckBox1->setChecked(ownFolders);
    layout->addWidget(sCheckBox1);
    AddButtons(this, layout);
}

QString UnpackDialog::TargetFolder() const {
    // An empty field stays empty instead of becoming "/". Otherwise a slash is appended when
    // missing, e.g. "/tmp/out" gives "/tmp/out/".
    QString folder = sEdit1->text().trimmed();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool UnpackDialog::OwnFolders() const {
    return sCheckBox1->isChecked();
}

} // namespace zev
