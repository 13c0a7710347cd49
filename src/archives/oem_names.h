#pragma once

#include <QByteArray>
#include <QString>

namespace zev {

// Names in RAR 4 archives that are not flagged as Unicode were written in the DOS (OEM) code
// page of the packer's machine. They are decoded with the page that fits the user's script.
enum class OemCodePage { Cp437, Cp852, Cp866 };

// From the codepage setting (1251 -> CP866, 1250 -> CP852, else CP437).
OemCodePage OemCodePageForSetting(int codepage);
// From the font suffix names "rus", "EE", "WE".
OemCodePage OemCodePageForName(const QString& name);

// The page used by archive readers that are not told otherwise; set once from the settings.
void SetDefaultOemCodePage(OemCodePage page);
OemCodePage DefaultOemCodePage();

// Every byte to its character: never fails, so different byte strings stay different names.
QString DecodeOem(const QByteArray& raw, OemCodePage page);
// raw as UTF-8 when it is valid UTF-8, else by the OEM page.
QString DecodeArchiveName(const QByteArray& raw, OemCodePage page);

} // namespace zev
