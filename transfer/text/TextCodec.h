#pragma once
// Text of the exchange files: strict UTF-8, or the program's ANSI code page (cp1252).

#include <QByteArray>
#include <QString>

// True when Bytes are valid UTF-8 (an empty array is not); Text receives the decoded text.
// A byte-order mark is kept as U+FEFF.
bool DecodeUtf8Strict(const QByteArray &Bytes, QString &Text);
// A line of an exchange file: UTF-8 when it decodes as such, otherwise ANSI.
QString DecodeTextLine(const QByteArray &Bytes);
// ANSI code page conversions; unconvertible characters are written as "?".
QString AnsiToString(const QByteArray &Bytes);
QByteArray StringToAnsi(const QString &Text);
