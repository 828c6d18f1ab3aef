#pragma once
// Font styles (FONTSTYLES) and the stored 12-byte font attribute record.

#include "BaseTable.h"

#include <QByteArray>
#include <array>

// Stored record: colour (0x00BBGGRR), size (-1 = default grid font size), then
// italic, bold, underline and strike-out as one byte each; little-endian, 12 bytes.
struct TFontAttrRec {
    qint32 Color = 0;
    qint32 Size = -1;
    quint8 Italic = 0;
    quint8 Bold = 0;
    quint8 Underline = 0;
    quint8 StrikeOut = 0;

    static constexpr int ByteSize = 12;
    QByteArray ToBytes() const;
    // Copies at most 12 bytes over the start of the record; the rest keeps its value.
    void AssignBytes(const QByteArray &Bytes);
    bool operator==(const TFontAttrRec &) const = default;
};

// Twelve records, slot n at byte 12 * (n - 1); index 0 is slot 1.
struct TFontAttrArray {
    std::array<TFontAttrRec, 12> Items;
    static constexpr int ByteSize = 144;
    TFontAttrRec &operator[](int Slot1To12) { return Items[size_t(Slot1To12 - 1)]; }
    const TFontAttrRec &operator[](int Slot1To12) const { return Items[size_t(Slot1To12 - 1)]; }
    QByteArray ToBytes() const;
    void AssignBytes(const QByteArray &Bytes); // at most 144 bytes; the rest keeps its value
};

// Sets a record to the default: black, size -1, no style flags.
void ResetFontAttr(TFontAttrRec &Attr);

class TFontStylesTable : public TBaseTable {
public:
    using TBaseTable::TBaseTable;
    // Defines cCode (read-only), cDesc and the hidden cFontAttr, then opens.
    bool Open() override;
    // Every style, ordered by code (the default style first).
    bool OpenAll() override;
    // Creates FONTSTYLES with its 27 rows when it cannot be read.
    void UpdateStructure() override;
    // Refusals: the default style cannot be edited, no style inserted or deleted.
    void BeforePost(TDbDataSet &DataSet) override;
    void BeforeDelete(TDbDataSet &DataSet) override;
    void BeforeInsert(TDbDataSet &DataSet) override;

    void CreateTable();
    void InsertDefaults();
    // True when the style exists; it is then the current row.
    bool FindStyle(const QString &Code);
    // The style's attributes, or the default record when there is no such style.
    void GetFontAttr(const QString &Code, TFontAttrRec &Attr);
    // Copies the current row's stored bytes over the start of Attr.
    void ReadFontAttr(TFontAttrRec &Attr) const;
    // Stores Attr in the current row; outside an edit the row is edited and posted at once.
    void WriteFontAttr(const TFontAttrRec &Attr);
};
