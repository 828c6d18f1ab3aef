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
    bool Open() override;
    bool OpenAll() override;
    void UpdateStructure() override;
    void BeforePost(TDbDataSet &DataSet) override;
    void BeforeDelete(TDbDataSet &DataSet) override;
    void BeforeInsert(TDbDataSet &DataSet) override;

    void CreateTable();
    void InsertDefaults();
    bool FindStyle(const QString &Code);
    void GetFontAttr(const QString &Code, TFontAttrRec &Attr);
    void ReadFontAttr(TFontAttrRec &Attr) const;
    void WriteFontAttr(const TFontAttrRec &Attr);
};
