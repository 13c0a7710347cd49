#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace zev {

// The archive name proposed for packing: targetFolder + the first source's file name with
// everything from its last "." replaced by ".zip" (type 1) or ".rar" (type 2).
QString ProposeArchiveName(const QString& targetFolder, const QString& firstSource, int type);
// text with everything from its last "." (in the last path component) replaced by the type's
// extension: what the radio buttons do to the edited name.
QString WithArchiveExtension(const QString& text, int type);

// Compression: the archive to pack into and its type.
class PackDialog : public QDialog {
    Q_OBJECT
public:
    // language gives the program's texts by number.
    PackDialog(QWidget* parent, const QStringList& sources, const QString& targetFolder, int type, bool rarAvailable,
           const std::function<QString(int)>& language);
    QString ArchivePath() const;
    int Type() const { return type_; }

    QLineEdit* sEdit1 = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QRadioButton* sRadioButton2 = nullptr;

private:
    void SetType(int type);
    QStringList sources_;
    QString targetFolder_;
    int type_ = 1;
};

// Decompression: the folder to unpack into and whether each archive gets a folder of its own.
class UnpackDialog : public QDialog {
    Q_OBJECT
public:
    UnpackDialog(QWidget* parent, const QString& targetFolder, bool ownFolders, const std::function<QString(int)>& language);
    QString TargetFolder() const;
    bool OwnFolders() const;

    QLineEdit* sEdit1 = nullptr;
    QCheckBox* sCheckBox1 = nullptr;
};

} // namespace zev
