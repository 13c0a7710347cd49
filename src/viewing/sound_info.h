#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zev {

// Seconds with one decimal and no leading zero before the point: 0.5 -> ".5", 61.25 -> "61.3".
QString FormatSeconds(double seconds);

// The lines of a sound card: properties and tags of a WAV, WMA or MP3 file (extension in
// lower case). Empty when the file cannot be read as that type.
std::optional<QStringList> SoundLines(const QString& path, const QString& extension);

} // namespace zev
