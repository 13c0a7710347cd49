#include "config/conf_fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace zev {
namespace {

// Each font group's dialog offers what its font can use: the quick-info font no style and no
// effects, the path and main fonts a colour, the label font no effects and only sizes its glyphs
// fit.
TEST(ChooseFont, OffersWhatTheGroupCanUse) {
    struct Case {
        FontDialogKind kind;
        bool effects;  // underline and strike-out boxes shown
        bool colour;   // a colour button
        bool style;    // the style list shown
        int sizeAsked; // what the user picks
        int sizeGot;   // what the group takes
    };
    const Case cases[] = {
        {FontDialogKind::Full, true, true, true, 20, 20},
        {FontDialogKind::PlainFace, false, false, false, 9, 9},
        {FontDialogKind::LabelGlyphs, false, false, true, 20, kLabelFontMaxSize},
        {FontDialogKind::LabelGlyphs, false, false, true, 3, kLabelFontMinSize},
    };
    for (const Case& c : cases) {
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            bool effects = false;
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                effects |= box->isVisibleTo(dialog);
            EXPECT_EQ(effects, c.effects);
            EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("fontColour")) != nullptr, c.colour);
            const QList<QListView*> lists = dialog->findChildren<QListView*>();
            ASSERT_EQ(lists.size(), 3);
            EXPECT_EQ(lists.at(1)->isVisibleTo(dialog), c.style);
            QFont f = dialog->currentFont();
            f.setPointSize(c.sizeAsked);
            dialog->setCurrentFont(f);
            inspected = true;
            dialog->accept();
        });
        FontSpec font{QStringLiteral("Liberation Sans"), 1, 10, 0x123456, FontSpec::Bold};
        ASSERT_TRUE(ChooseFont(nullptr, font, c.kind));
        EXPECT_TRUE(inspected);
        EXPECT_EQ(font.size, c.sizeGot);
        EXPECT_EQ(font.charset, 1);
        EXPECT_EQ(font.color, 0x123456); // kept unless the colour was changed
        if (c.kind == FontDialogKind::PlainFace) {
            EXPECT_EQ(font.style, FontSpec::Bold); // no style choice: the old one stays
        }
    }
}

} // namespace
} // namespace zev
