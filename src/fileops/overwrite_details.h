#pragma once

// What the overwrite question shows besides the name: the size and modification time of the
// file that is there and of the one that would replace it, so that the answer need not be a
// guess.

#include "fileops/operations.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>

namespace zev::fileops {

struct OverwritePair {
    QByteArray Existing; // on-disk path of the file in the target folder
    QByteArray Incoming; // on-disk path of the source
};

// The two files the overwrite question about name compares, from the operation's input:
// the target side's folder + name, and the source of that name (a selection entry, else the
// source side's cursor row). Nothing for codes that copy or move nothing, or for a name that
// is none of the sources.
std::optional<OverwritePair> OverwritePairFor(const OperationInput& in, const QString& name);

// The name a question text of the worker is about (the text after the question's words).
QString OverwriteNameOf(const OperationInput& in, const QString& questionText);

// "existingLabel 1,234 b, 2026-12-13 10:00:05" and the same for the new file, one line each;
// a file that cannot be examined (an archive member, gone meanwhile) gives no line.
QString OverwriteDetails(const OverwritePair& pair, const QString& existingLabel, const QString& newLabel,
                         const QLocale& locale = QLocale());

} // namespace zev::fileops
