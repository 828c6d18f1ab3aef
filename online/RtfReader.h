#pragma once
// A small RTF reader for the news documents. It builds the document through a text
// cursor, so nothing in the input can become markup, a link that opens or a resource
// that loads. It reads paragraphs, line breaks, tabs, bold, italic, underline, strike,
// font size, the colour table, alignment, \'hh bytes in the document's \ansicpg code
// page, \uN with \ucN, the common symbols, the shown text of fields, and table cells
// (as tabs) and rows (as paragraphs). Pictures, font tables, style sheets, document
// information, headers, footers and every {\*...} destination are skipped. Groups
// deeper than a fixed limit share their parent's formatting. Input that does not
// start with {\rtf is shown as plain text.

#include <QByteArray>

class QTextDocument;

// Replaces the content of Doc with Data.
void LoadRtf(const QByteArray &Data, QTextDocument *Doc);
