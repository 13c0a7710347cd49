#pragma once

#include "settings/settings.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace zev {

class ConfigHost;
class InternalFontDialog;

// Delay in seconds of a decimal spin edit as whole milliseconds. Rounded, not truncated: 4.1 s
// is 4099.999… ms in binary floating point.
int DelayMs(double seconds);

// The configuration dialog: external programs, screen switches and delays, the four fonts,
// the language file and the skin. It works on copies; Apply (or OK when something changed)
// hands them to the host.
class ConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfigDialog(ConfigHost& host, QWidget* parent = nullptr);

    // Applies the dialog's values to the host, in a fixed order (see the source).
    void Apply();
    // Pressed OK / No.
    void OkClick();
    void NoClick();

    // Lets a test answer the internal-font dialog instead of a user: called after it was filled,
    // returns the dialog's result.
    std::function<int(InternalFontDialog&)> runInternalFontDialog;
    // Lets a test answer a font group's dialog: returns true with the font replaced for OK.
    std::function<bool(int group, FontSpec& font)> runFontDialog;

    // Working state besides the controls.
    int InitialLanguage = -1;
    int InitialSkin = -1;
    QString PendingFontName;
    int PendingFontSize = 0;
    int PendingCodePage = 0;
    // Working copies of the main window, quick-info, file-name and path fonts.
    FontSpec WorkingFont[4];
    enum FontGroup { MainGroup = 0, QuickInfoGroup = 1, FileNameGroup = 2, PathGroup = 3 };

    // Controls, named as the form names them.
    QTabWidget* sPageControl1 = nullptr;
    QLineEdit* sEdit1 = nullptr;
    QLineEdit* sEdit2 = nullptr;
    QToolButton* sSpeedButton1 = nullptr;
    QToolButton* sSpeedButton2 = nullptr;
    QCheckBox* sCheckBox1 = nullptr;
    QCheckBox* sCheckBox2 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    QCheckBox* sCheckBox3 = nullptr;
    QCheckBox* sCheckBox8 = nullptr; // picture thumbnails as the tiles' faces
    QCheckBox* sCheckBox4 = nullptr;
    QCheckBox* sCheckBox5 = nullptr;
    QCheckBox* sCheckBox6 = nullptr;
    QCheckBox* sCheckBox7 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel7 = nullptr;
    QDoubleSpinBox* sDecimalSpinEdit1 = nullptr;
    QDoubleSpinBox* sDecimalSpinEdit2 = nullptr;
    QGroupBox* sGroupBox3 = nullptr;
    QGroupBox* sGroupBox4 = nullptr;
    QGroupBox* sGroupBox5 = nullptr;
    QGroupBox* sGroupBox6 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sLabel4 = nullptr;
    QLabel* sLabel5 = nullptr;
    QPushButton* sButton3 = nullptr;
    QPushButton* sButton4 = nullptr;
    QPushButton* sButton5 = nullptr;
    QPushButton* sButton6 = nullptr;
    QPushButton* sButton7 = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QRadioButton* sRadioButton2 = nullptr;
    QLabel* sLabel6 = nullptr;
    QListWidget* sListBox1 = nullptr;
    QComboBox* sComboBox1 = nullptr;
    QPushButton* sBitBtn1 = nullptr; // OK
    QPushButton* sBitBtn2 = nullptr; // No
    QPushButton* sBitBtn3 = nullptr; // Apply

private:
    void BuildPages();
    void FormCreate();
    void ApplyCaptions();
    void EnableApply();
    void ShowFontSample(int group);
    void FontButtonClick(int group);
    void InternalFontClick();
    void BrowseClick(QLineEdit* edit);
    void AutoSearchClick(QLineEdit* edit, bool packer);
    void RadioClick();

    ConfigHost& host_;
};

} // namespace zev
