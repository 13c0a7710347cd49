// Every word the boxes show comes from the language file: with a language whose entry i reads
// "t<i>", a box shows only such entries, the texts its caller handed it, and names that are no
// words (the "Zip" format).
#include "app/window/archive_dialogs.h"
#include "app/window/boxes.h"
#include "app/window/fileop_boxes.h"
#include "app/window/properties_dialog.h"
#include "config/internal_font_dialog.h"
#include "settings/language.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zev {
namespace {

// Every text a person reads in the box: its caption, buttons, labels and group titles.
QStringList VisibleTexts(const QWidget& box) {
    QStringList texts{box.windowTitle()};
    for (const QAbstractButton* b : box.findChildren<QAbstractButton*>())
        texts << b->text();
    for (const QLabel* l : box.findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    for (const QGroupBox* g : box.findChildren<QGroupBox*>())
        texts << g->title();
    return texts;
}

class BoxTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile f(dir_.filePath(QStringLiteral("Numbered.ln")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < kLanguageEntryCount; ++i)
            f.write("t" + QByteArray::number(i) + "\n");
        f.close();
        ASSERT_TRUE(numbered_.LoadLanguage(dir_.path(), QStringLiteral("Numbered.ln")).ok());
        SetActiveLanguage(numbered_);
        InstallButtonWords();
    }
    void TearDown() override { SetActiveLanguage(LanguageStrings()); }

    QTemporaryDir dir_;
    LanguageStrings numbered_;
};

TEST_F(BoxTexts, EveryCaptionAndButtonFollowsTheLanguageFile) {
    const QString given = QStringLiteral("given by the caller");
    const auto language = [this](int i) { return numbered_.LanguageText(i); };
    struct Case {
        const char* box;
        std::function<std::unique_ptr<QWidget>()> make;
        QStringList fixed; // names that are not words of any language
    };
    const Case cases[] = {
        {"NoticeBox", [&] { return std::make_unique<NoticeBox>(nullptr, given, given); }, {}},
        {"YesNoBox", [&] { return std::make_unique<YesNoBox>(nullptr, given, given); }, {}},
        {"OverwriteBox", [&] { return std::make_unique<OverwriteBox>(nullptr, given, given); }, {}},
        {"MakeFolderBox", [&] { return std::make_unique<MakeFolderBox>(nullptr, given, given); }, {}},
        {"MaskDialog", [&] { return std::make_unique<MaskDialog>(nullptr, given, given, QStringList()); }, {}},
        {"PackDialog",
         [&] { return std::make_unique<PackDialog>(nullptr, QStringList{QStringLiteral("/tmp/a")}, QStringLiteral("/tmp/"), 1, true, language); },
         {QStringLiteral("Zip")}},
        {"UnpackDialog", [&] { return std::make_unique<UnpackDialog>(nullptr, QStringLiteral("/tmp/"), false, language); }, {}},
        {"InternalFontDialog",
         [&] {
             auto box = std::make_unique<InternalFontDialog>();
             box->setWindowTitle(given);
             box->SetLabelTexts(given, given, given);
             return box;
         },
         {}},
        // Qt's own boxes, as the archive and viewing questions use them.
        {"QMessageBox",
         [&] {
             return std::make_unique<QMessageBox>(QMessageBox::Question, given, given,
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok |
                                                      QMessageBox::Cancel | QMessageBox::YesToAll |
                                                      QMessageBox::NoToAll | QMessageBox::Apply);
         },
         {}},
    };
    const QRegularExpression entry(QStringLiteral("^t\\d+$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const std::unique_ptr<QWidget> box = c.make();
        const QStringList texts = VisibleTexts(*box);
        EXPECT_GE(box->findChildren<QAbstractButton*>().size(), 1);
        for (QString text : texts) {
            text.remove(QLatin1Char('&'));
            EXPECT_TRUE(entry.match(text).hasMatch() || text == given || c.fixed.contains(text))
                << "a word of its own: " << text.toStdString();
        }
    }
    // The same boxes in the built-in English.
    SetActiveLanguage(LanguageStrings());
    YesNoBox english(nullptr, given, given);
    QStringList words;
    for (const QAbstractButton* b : english.findChildren<QAbstractButton*>())
        words << b->text();
    EXPECT_EQ(words, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
}

// A date broken over two lines reads as two things: each stays on one line, however long the
// name beside it.
TEST(PropertiesDialogTest, DatesStayOnOneLine) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a folder with a rather long name to make the dialog narrow"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/some file with a long name as well.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    PropertiesDialog dialog(nullptr, {QFile::encodeName(file)});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const char* row : {"Modified:", "Accessed:", "Changed:", "Permissions:"}) {
        const QLabel* value = dialog.findChild<QLabel*>(QString::fromLatin1(row));
        ASSERT_NE(value, nullptr) << row;
        EXPECT_FALSE(value->wordWrap()) << row;
        EXPECT_LT(value->height(), 2 * value->fontMetrics().height()) << row;
    }
}

} // namespace
} // namespace zev
