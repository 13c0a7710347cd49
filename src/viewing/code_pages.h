#pragma once

// Legacy 8-bit text: the single-byte code pages of the three regions the program knows
// (Eastern European, Cyrillic, Western), each as its ANSI and its OEM (DOS) variant.

#include <QByteArray>
#include <QString>

namespace zev {

// The two code pages that fit the code-page setting: 1250 -> 1250 / 852, 1251 -> 1251 / 866,
// anything else -> 1252 / 437.
struct LegacyCodePages {
    int Ansi = 1252;
    int Oem = 437;
};
LegacyCodePages CodePagesFor(int codePageSetting);

// True for the code pages DecodeCodePage knows: 1250, 1251, 1252, 437, 852, 866.
bool IsKnownCodePage(int codePage);

// The bytes as text of the code page; bytes below 0x80 are ASCII. An unknown code page decodes
// as Latin-1. Every byte gives one character, so nothing is lost or merged.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

} // namespace zev
