#pragma once
// A read-only reader of dBase III/IV tables (.dbf) with their memo files (.dbt):
// header, field descriptors, records with the deleted flag, and 8-bit text in a
// chosen code page. The whole file is read at Open and checked before any record
// is looked at; a truncated or malformed file raises a clear error.

#include <QByteArray>
#include <QList>
#include <QString>

struct TDbfField {
    QString Name;   // upper case as stored
    char Type = 'C';
    int Offset = 0; // within the record, after the deleted flag byte
    int Length = 0;
    int Decimals = 0;
};

class TDbfReader {
public:
    TDbfReader() = default;
    explicit TDbfReader(const QString &FileName) { Open(FileName); }

    // Reads and checks the table; throws Exception when it cannot be read or is damaged.
    void Open(const QString &FileName);
    void Close();
    bool IsOpen() const { return FOpen; }
    QString FileName() const { return FFileName; }

    const QList<TDbfField> &Fields() const { return FFields; }
    // Index of a field by name (letter case ignored), -1 when absent.
    int FieldIndex(const QString &Name) const;
    int RecordCount() const { return FRecordCount; }
    // The language driver byte of the header and the code page it names (0 when unknown).
    quint8 LanguageDriver() const { return FLanguageDriver; }
    int CodePage() const;

    // Record-order cursor over the records that are not deleted.
    void First();
    void Next();
    bool Eof() const { return FRecNo >= FRecordCount; }
    int RecNo() const { return FRecNo; }

    // Direct access to record Index (0-based), deleted ones included.
    void SetRecNo(int Index);
    bool Deleted() const;

    // The raw bytes of a field of the current record; character fields lose their
    // trailing blanks, memo fields give the memo text. Throws for an unknown field.
    QByteArray FieldBytes(const QString &Name) const;
    QString AsString(const QString &Name, int CodePage = 1252) const;
    bool AsBoolean(const QString &Name) const;
    int AsInteger(const QString &Name) const;
    bool HasField(const QString &Name) const { return FieldIndex(Name) >= 0; }

private:
    const TDbfField &Field(const QString &Name) const;
    const char *Record() const;
    QByteArray MemoText(const QByteArray &BlockText) const;
    void SkipDeleted();

    bool FOpen = false;
    QString FFileName;
    QByteArray FData;
    QByteArray FMemo;
    int FMemoBlockSize = 512;
    bool FMemoDbase4 = false;
    QList<TDbfField> FFields;
    int FHeaderLength = 0;
    int FRecordLength = 0;
    int FRecordCount = 0;
    int FRecNo = 0;
    quint8 FLanguageDriver = 0;
};

// Bytes in a Windows code page as text; bytes that do not decode become "?".
QString DecodeCodePage(const QByteArray &Bytes, int CodePage);
// The file Name inside Folder, its letter case ignored when no exact match exists;
// "" when there is none. Name must be a plain file name.
QString FindFileInFolder(const QString &Folder, const QString &Name);
