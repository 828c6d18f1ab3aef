#include "FontStylesTable.h"

// Placeholder until the font-style store is built.
QByteArray TFontAttrRec::ToBytes() const { return QByteArray(ByteSize, 0); }
void TFontAttrRec::AssignBytes(const QByteArray &) {}
QByteArray TFontAttrArray::ToBytes() const { return QByteArray(ByteSize, 0); }
void TFontAttrArray::AssignBytes(const QByteArray &) {}
void ResetFontAttr(TFontAttrRec &Attr) { Attr = TFontAttrRec(); }
bool TFontStylesTable::Open() { return BaseOpen(); }
bool TFontStylesTable::OpenAll() { return false; }
void TFontStylesTable::UpdateStructure() {}
void TFontStylesTable::BeforePost(TDbDataSet &) {}
void TFontStylesTable::BeforeDelete(TDbDataSet &) {}
void TFontStylesTable::BeforeInsert(TDbDataSet &) {}
void TFontStylesTable::CreateTable() {}
void TFontStylesTable::InsertDefaults() {}
bool TFontStylesTable::FindStyle(const QString &) { return true; }
void TFontStylesTable::GetFontAttr(const QString &, TFontAttrRec &Attr) { ResetFontAttr(Attr); }
void TFontStylesTable::ReadFontAttr(TFontAttrRec &) const {}
void TFontStylesTable::WriteFontAttr(const TFontAttrRec &) {}
