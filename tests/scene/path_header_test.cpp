// Path header layout: a path that does not fit shows its end behind an ellipsis, and every piece
// keeps the End the hit test reports.
#include "scene/path_header.h"

#include <QList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zev {
namespace {

// One world unit per character keeps the expected places readable.
double Unit(const QString& text) {
    return double(text.toUcs4().size());
}

struct Expected {
    std::string text;
    int end;
    double x;
};

struct HeaderCase {
    const char* what;
    const char* path;
    double room;
    std::vector<Expected> pieces;
};

TEST(LayoutHeader, ShowsTheEndOfALongPathBehindAnEllipsis) {
    const HeaderCase cases[] = {
        {"fits", "/home/ann/", 100, {{"/", 1, 0}, {"home", 6, 1}, {"/ann", 10, 5}}},
        {"fits exactly", "/home/ann/", 9, {{"/", 1, 0}, {"home", 6, 1}, {"/ann", 10, 5}}},
        // "/"1 "home"4 "/ann"4 "/docs"5: behind "…" only the last two fit in 10.
        {"start dropped", "/home/ann/docs/", 10, {{"…", 6, 0}, {"/ann", 10, 1}, {"/docs", 15, 5}}},
        {"only the last piece", "/home/ann/docs/", 7, {{"…", 10, 0}, {"/docs", 15, 1}}},
        // The last piece alone is too wide: its start is cut, and the ellipsis opens it too.
        {"last piece cut", "/a/verylongname/", 6, {{"…", 16, 0}, {"gname", 16, 1}}},
        {"controls made visible", "/a\nb\tc/", 100, {{"/", 1, 0}, {"a␊b␉c", 7, 1}}},
        {"drive list", "Drive", 5, {}},
    };
    for (const HeaderCase& c : cases) {
        const std::vector<HeaderPiece> got = LayoutHeader(QString::fromUtf8(c.path), c.room, Unit);
        ASSERT_EQ(got.size(), c.pieces.size()) << c.what;
        double right = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Text.toStdString(), c.pieces[i].text) << c.what << " piece " << i;
            EXPECT_EQ(got[i].End, c.pieces[i].end) << c.what << " piece " << i;
            EXPECT_DOUBLE_EQ(got[i].X, c.pieces[i].x) << c.what << " piece " << i;
            EXPECT_DOUBLE_EQ(got[i].Width, Unit(got[i].Text)) << c.what << " piece " << i;
            right = got[i].X + got[i].Width;
        }
        EXPECT_LE(right, c.room) << c.what;
    }
}

TEST(LayoutHeader, HeaderRoomEndsBeforeTheMoveCards) {
    // The move card of side 1 starts at w * 0.15 - 38.8 from the toolbar origin, which is 4 left
    // of side 1's header origin; side 2's header starts w * 0.15 + 9 further right and its card
    // w * 0.15 further right.
    for (const double w : {814.0, 1260.0}) {
        EXPECT_LE(-4 + HeaderRoom(1, w), w * 0.15 - 38.8) << w;
        EXPECT_LE(w * 0.15 + 9 - 4 + HeaderRoom(2, w), w * 0.3 - 38.8) << w;
        EXPECT_GT(HeaderRoom(2, w), 50) << w;
    }
}

} // namespace
} // namespace zev
