#include "config/internal_font_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zev {
namespace {

TEST(InternalFontBaseNames, CutAtTheFirstUnderscoreLowerCasedOnce) {
    struct Case {
        QStringList files;
        QStringList expected;
    };
    const Case cases[] = {
        {{"Arial_rus.ttf", "arial_EE.ttf", "Arial_WE.ttf"}, {"arial"}},
        {{"Verdana_rus.ttf", "verdana_WE.ttf"}, {"verdana"}},
        {{"my_font_rus.ttf"}, {"my"}},
        // No underscore, or no ".ttf" anywhere in the name: not an internal font.
        {{"Arial.ttf", "Arial_WE.otf", "readme_first.txt"}, {}},
        // ".ttf" anywhere counts, in any case, and "." and ".." never do.
        {{".", "..", "Tahoma_WE.TTF.bak", "a_.ttf"}, {"tahoma", "a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InternalFontBaseNames(c.files), c.expected) << c.files.join(u',').toStdString();
}

// A font folder with the files of the examples and a dialog filled from it.
class InternalFontDialogTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Arial_rus.ttf", "arial_EE.ttf", "Arial_WE.ttf", "Verdana_rus.ttf",
                                 "verdana_WE.ttf", "Liberation.ttf"}) {
            QFile f(dir_.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    void Fill(const QString& name, int codePage, int size) {
        dialog_.InputName = name;
        dialog_.InputCodePage = codePage;
        dialog_.InputSize = size;
        dialog_.FillInternalFontDialog(dir_.path() + u'/');
    }
    QTemporaryDir dir_;
    InternalFontDialog dialog_;
};

TEST_F(InternalFontDialogTest, SelectsTheInputAndReturnsWhatIsSelected) {
    struct Case {
        int codePage;
        QString codeSet; // the entry selected on opening
        int returned;    // the code page OK gives back
    };
    const Case cases[] = {
        {1250, "Eastern European", 1250},
        {1251, "Cyrillic", 1251},
        {1252, "Latin 1 (US, Western Europe)", 1252},
        {866, "Latin 1 (US, Western Europe)", 1252},
    };
    for (const Case& c : cases) {
        Fill(QStringLiteral("Verdana"), c.codePage, 9);
        EXPECT_EQ(dialog_.sComboBox1->count(), 2);
        EXPECT_EQ(dialog_.sComboBox1->currentText(), QStringLiteral("verdana"));
        EXPECT_EQ(dialog_.sComboBox2->currentText(), c.codeSet);
        EXPECT_EQ(dialog_.sSpinEdit1->value(), 9);
        dialog_.done(QDialog::Accepted);
        EXPECT_EQ(dialog_.OutputName, QStringLiteral("verdana")); // lower case, as listed
        EXPECT_EQ(dialog_.OutputCodePage, c.returned);
        EXPECT_EQ(dialog_.OutputSize, 9);
    }
}

TEST_F(InternalFontDialogTest, UnknownNameLeavesNoSelectionAndAnEmptyOutput) {
    Fill(QStringLiteral("Courier"), 1251, 0);
    EXPECT_EQ(dialog_.sComboBox1->currentIndex(), -1);
    dialog_.sSpinEdit1->setValue(-3); // no bounds of its own
    dialog_.done(QDialog::Rejected);  // Cancel takes the outputs too; the caller ignores them
    EXPECT_TRUE(dialog_.OutputName.isEmpty());
    EXPECT_EQ(dialog_.OutputSize, -3);
    EXPECT_EQ(dialog_.OutputCodePage, 1251);
}

TEST(InternalFontDialogEmpty, MissingFolderGivesAnEmptyList) {
    InternalFontDialog dialog;
    dialog.InputName = QStringLiteral("Arial");
    dialog.FillInternalFontDialog(QStringLiteral("/nonexistent/zev-fonts/"));
    EXPECT_EQ(dialog.sComboBox1->count(), 0);
    dialog.done(QDialog::Accepted);
    EXPECT_TRUE(dialog.OutputName.isEmpty());
}

} // namespace
} // namespace zev
