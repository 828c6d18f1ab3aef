#pragma once
// A small RTF reader for the news documents. It builds the document through a text
// cursor, so nothing in the input can become markup, a link that opens or a resource
// that loads. It reads paragraphs, line breaks, tabs, bold, italic, underline, strike,
// font size, the colour table, alignment, \'hh bytes in the document's \ansicpg code
// page, \uN with \ucN, the common symbols, the shown text of fields, and table cells
// (as tabs) and rows (as paragraphs). Pictures, font tables, style sheets, document
// information, headers, footers and every {\*...} destination are skipped. Groups
// deeper than a fixed limit share their parent's formatting. Input that does not
// start with {\rtf is shown as plain text. The document is built in one edit block,
// in time linear in the input, and only a bounded part of it is shown.

#include <QByteArray>
#include <QString>

class QTextDocument;

// The most of a document that is shown, so that any file the download accepts is laid
// out in a moment: when there is more, RtfCutNote ends what is shown. A paragraph longer
// than RtfMaxLineLength goes on in a new block; past RtfMaxRuns runs of text, changes of
// format are no longer shown.
inline constexpr qsizetype RtfMaxCharacters = 100000;
inline constexpr int RtfMaxParagraphs = 5000;
inline constexpr qsizetype RtfMaxLineLength = 2000;
inline constexpr int RtfMaxRuns = 5000;
inline const QString RtfCutNote = QStringLiteral("[The rest of this document is too long to be shown here.]");

// Replaces the content of Doc with Data.
void LoadRtf(const QByteArray &Data, QTextDocument *Doc);
