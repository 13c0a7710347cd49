#pragma once

// The main window's designed look, shared by its construction, its start-up sequence and its
// status bar.

#include <QFont>
#include <QString>

namespace zev {

// The window's designed look: client 814 x 495, Arial 13 px, grey 0xD1D1D1.
inline constexpr int kDesignedWidth = 814;
inline constexpr int kDesignedHeight = 495;
inline constexpr int kStatusBarHeight = 26;

inline QFont DesignedFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    return f;
}

} // namespace zev
