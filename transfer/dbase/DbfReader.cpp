/*
 * Loads the whole .dbf into memory at Open, plus its .dbt when any field is a memo, and checks the
 * header, field descriptors and total size before any record is read. From then on a record is
 * found by arithmetic on the loaded bytes: header length plus record number times record length.
 * Byte 0 of each record is the deleted mark, and the fields follow it at their offsets. First and
 * Next move a cursor that skips deleted records, FieldBytes slices the current record and resolves
 * memo references, and the As helpers decode or parse those bytes. Open calls Close first and on
 * every failure.
 */
#include "transfer/dbase/DbfReader.h"

#include "data/db/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <iconv.h>

namespace {

// Little-endian; Pos must leave two bytes in Data, which Open ensures by checking for a 32-byte
// header before reading at offsets 8 and 10.
quint16 ReadU16(const QByteArray &Data, qsizetype Pos)
{
    return quint16(uchar(Data[Pos]) | (uchar(Data[Pos + 1]) << 8));
}

quint32 ReadU32(const QByteArray &Data, qsizetype Pos)
{
    return quint32(uchar(Data[Pos])) | (quint32(uchar(Data[Pos + 1])) << 8) | (quint32(uchar(Data[Pos + 2])) << 16)
           | (quint32(uchar(Data[Pos + 3])) << 24);
}

// Strips trailing spaces and NUL bytes only; leading blanks stay.
QByteArray TrimRightBlanks(QByteArray Bytes)
{
    qsizetype N = Bytes.size();
    while (N > 0 && (Bytes[N - 1] == ' ' || Bytes[N - 1] == '\0'))
        --N;
    Bytes.truncate(N);
    return Bytes;
}

// Treats 874 and 1250 through 1258 as single-byte pages, which changes how DecodeCodePage renders
// bytes it cannot convert.
bool IsSingleByteCodePage(int CodePage)
{
    return CodePage == 874 || (CodePage >= 1250 && CodePage <= 1258);
}

bool ReadWholeFile(const QString &FileName, QByteArray &Data, QString &Error)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        Error = F.errorString();
        return false;
    }
    Data = F.readAll();
    // Checked after readAll, so a read that fails after a successful open is also reported.
    if (F.error() != QFileDevice::NoError) {
        Error = F.errorString();
        return false;
    }
    return true;
}

} // namespace

// Converts to UTF-16LE with iconv. An unknown page falls back to CP1252, and if that cannot be
// opened either, to Latin-1.
QString DecodeCodePage(const QByteArray &Bytes, int CodePage)
{
    if (Bytes.isEmpty())
        return QString();
    const QByteArray Name = "CP" + QByteArray::number(CodePage);
    iconv_t Cd = iconv_open("UTF-16LE", Name.constData());
    if (Cd == iconv_t(-1))
        Cd = iconv_open("UTF-16LE", "CP1252");
    if (Cd == iconv_t(-1))
        return QString::fromLatin1(Bytes);

    const bool SingleByte = IsSingleByteCodePage(CodePage);
    QString Result;
    Result.reserve(Bytes.size());
    // Four output bytes per input byte plus slack; when that still runs out, iconv reports E2BIG
    // and the loop keeps what was produced and goes on with a fresh buffer.
    QByteArray Out(Bytes.size() * 4 + 16, Qt::Uninitialized);
    char *In = const_cast<char *>(Bytes.constData());
    size_t InLeft = size_t(Bytes.size());
    while (InLeft > 0) {
        char *OutP = Out.data();
        size_t OutLeft = size_t(Out.size());
        const size_t R = iconv(Cd, &In, &InLeft, &OutP, &OutLeft);
        const int Err = R == size_t(-1) ? errno : 0;
        // Bytes written divided by two gives the UTF-16 units produced, e.g. 10 bytes written
        // means 5 units appended.
        const qsizetype Produced = qsizetype(size_t(Out.size()) - OutLeft) / 2;
        Result.append(reinterpret_cast<const QChar *>(Out.constData()), Produced);
        if (R != size_t(-1))
            break;
        if (Err == E2BIG)
            continue;
        // Bytes a single-byte page leaves undefined keep their value as code point.
        if (Err == EILSEQ && SingleByte)
            Result += QChar(char16_t(uchar(*In)));
        else
            Result += QLatin1Char('?');
        // Errors other than EILSEQ, such as an incomplete sequence at the end of the input, add
        // one replacement and stop.
        if (Err != EILSEQ)
            break;
        // Skips the single offending byte and resets the conversion state before trying the rest.
        ++In;
        --InLeft;
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(Cd);
    return Result;
}

QString FindFileInFolder(const QString &Folder, const QString &Name)
{
    // Names with a path separator, and the "." and ".." entries, are refused, so any result names
    // a file directly inside Folder.
    if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\'))
        || Name == QLatin1String(".") || Name == QLatin1String(".."))
        return QString();
    const QDir Dir(Folder);
    const QString Exact = Dir.filePath(Name);
    if (QFileInfo(Exact).isFile())
        return Exact;
    // Tried only after the exact name misses; the scan covers hidden and system files, sorted by
    // name, and the first case-insensitive match wins.
    const QStringList Entries = Dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &Entry : Entries)
        if (Entry.compare(Name, Qt::CaseInsensitive) == 0)
            return Dir.filePath(Entry);
    return QString();
}

void TDbfReader::Close()
{
    FOpen = false;
    FData.clear();
    FMemo.clear();
    FFields.clear();
    FRecordCount = 0;
    FRecNo = 0;
}

void TDbfReader::Open(const QString &FileName)
{
    Close();
    FFileName = FileName;
    const QString Shown = QFileInfo(FileName).fileName();
    // Every failure closes the reader first, so a failed Open never leaves part of a table loaded.
    const auto Fail = [&](const QString &Why) {
        Close();
        throw Exception(QStringLiteral("Cannot read dBase table '") + Shown + QStringLiteral("': ") + Why);
    };

    QString Error;
    QByteArray Data;
    if (!ReadWholeFile(FileName, Data, Error))
        Fail(Error);
    if (Data.size() < 32)
        Fail(QStringLiteral("the file is too short for a dBase header."));
    const quint8 Version = uchar(Data[0]);
    // Only these version bytes are accepted; the low three bits are checked, or the whole byte is
    // matched against three fixed values.
    if ((Version & 0x07) != 0x03 && Version != 0x30 && Version != 0x31 && Version != 0xF5)
        Fail(QStringLiteral("the file is not a dBase table."));

    // Header offsets 4, 8 and 10 hold the record count, the header length and the record length.
    const quint32 Count = ReadU32(Data, 4);
    const int HeaderLength = ReadU16(Data, 8);
    const int RecordLength = ReadU16(Data, 10);
    // The header must be longer than its 32-byte fixed part and must fit in the file.
    if (HeaderLength < 33 || HeaderLength > Data.size())
        Fail(QStringLiteral("the header length is invalid."));
    // A record needs at least the deleted-flag byte and one data byte.
    if (RecordLength < 2)
        Fail(QStringLiteral("the record length is invalid."));
    // The count must fit the int used for record numbers.
    if (Count > quint32(std::numeric_limits<int>::max()))
        Fail(QStringLiteral("the file is truncated."));

    QList<TDbfField> Fields;
    // Field offsets start at 1 because byte 0 of a record is the deleted flag.
    int Offset = 1;
    bool HasMemo = false;
    // Descriptors are 32 bytes each, starting at byte 32; reading stops at the header end or at a
    // descriptor whose first byte is 0x0D.
    for (qsizetype Pos = 32; Pos + 32 <= HeaderLength && Data[Pos] != '\x0D'; Pos += 32) {
        TDbfField F;
        // The name is the descriptor's first 11 bytes, cut at the first NUL, trimmed and
        // upper-cased; the type is at byte 11, the length at 16 and the decimals at 17.
        QByteArray Name = Data.mid(Pos, 11);
        const qsizetype Nul = Name.indexOf('\0');
        if (Nul >= 0)
            Name.truncate(Nul);
        F.Name = QString::fromLatin1(Name.trimmed()).toUpper();
        F.Type = char(QChar::toUpper(uchar(Data[Pos + 11])));
        F.Length = uchar(Data[Pos + 16]);
        F.Decimals = uchar(Data[Pos + 17]);
        F.Offset = Offset;
        if (F.Name.isEmpty() || F.Length == 0)
            Fail(QStringLiteral("a field descriptor is invalid."));
        Offset += F.Length;
        // Example: with a record length of 20, fields of 10 and 9 bytes end at offset 20 and fit,
        // but a further 1-byte field would reach 21 and fails.
        if (Offset > RecordLength)
            Fail(QStringLiteral("the fields do not fit in the record length."));
        HasMemo = HasMemo || F.Type == 'M';
        Fields << F;
    }
    if (Fields.isEmpty())
        Fail(QStringLiteral("the table has no fields."));
    // The product is taken in 64 bits because a count up to the int maximum times a record length
    // up to 65535 overflows 32 bits.
    if (qint64(HeaderLength) + qint64(Count) * RecordLength > qint64(Data.size()))
        Fail(QStringLiteral("the file is truncated."));

    if (HasMemo) {
        // The memo file is the table's complete base name with ".dbt" in the same folder, so
        // "glos.old.dbf" looks for "glos.old.dbt", with letter case ignored if no exact match
        // exists.
        const QString MemoName = FindFileInFolder(QFileInfo(FileName).absolutePath(),
                                                  QFileInfo(FileName).completeBaseName() + QStringLiteral(".dbt"));
        if (MemoName.isEmpty())
            Fail(QStringLiteral("its memo file (.dbt) is missing."));
        if (!ReadWholeFile(MemoName, FMemo, Error))
            Fail(QStringLiteral("its memo file cannot be read: ") + Error);
        // Blocks are 512 bytes unless the memo header gives a size of at least 64 at bytes 20-21
        // and bit 0x08 is set in the version byte.
        FMemoBlockSize = 512;
        if (FMemo.size() >= 22) {
            const int Size = ReadU16(FMemo, 20);
            if (Size >= 64 && (Version & 0x08))
                FMemoBlockSize = Size;
        }
    }

    // The members are set only after every check has passed.
    FData = Data;
    FFields = Fields;
    FHeaderLength = HeaderLength;
    FRecordLength = RecordLength;
    FRecordCount = int(Count);
    FLanguageDriver = uchar(Data[29]);
    FOpen = true;
    // Leaves the cursor on the first record that is not deleted, or at Eof.
    First();
}

int TDbfReader::FieldIndex(const QString &Name) const
{
    for (qsizetype I = 0; I < FFields.size(); ++I)
        if (FFields[I].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return int(I);
    return -1;
}

int TDbfReader::CodePage() const
{
    // Known language-driver bytes map to code page numbers; any other byte yields 0.
    switch (FLanguageDriver) {
    case 0x01: return 437;
    case 0x02: return 850;
    case 0x03: return 1252;
    case 0x57: return 1252;
    case 0x58: return 1252;
    case 0x59: return 1252;
    case 0x64: return 852;
    case 0x65: return 866;
    case 0x78: return 950;
    case 0x79: return 949;
    case 0x7A: return 936;
    case 0x7B: return 932;
    case 0x7C: return 874;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 0;
    }
}

void TDbfReader::SkipDeleted()
{
    // Ends at Eof, so a table whose records are all deleted leaves the cursor at RecordCount.
    while (!Eof() && Deleted())
        ++FRecNo;
}

void TDbfReader::First()
{
    FRecNo = 0;
    SkipDeleted();
}

void TDbfReader::Next()
{
    if (Eof())
        return;
    ++FRecNo;
    SkipDeleted();
}

void TDbfReader::SetRecNo(int Index)
{
    // Index equal to RecordCount is allowed and means Eof; unlike First and Next, deleted records
    // are not skipped.
    if (Index < 0 || Index > FRecordCount)
        throw Exception(QStringLiteral("Record number out of range in '") + QFileInfo(FFileName).fileName()
                        + QStringLiteral("'."));
    FRecNo = Index;
}

const char *TDbfReader::Record() const
{
    if (!FOpen || Eof())
        throw Exception(QStringLiteral("No current record in '") + QFileInfo(FFileName).fileName()
                        + QStringLiteral("'."));
    // Example: header length 97, record length 20 and record 3 put the record at byte 97 + 60 =
    // 157.
    return FData.constData() + FHeaderLength + qsizetype(FRecNo) * FRecordLength;
}

bool TDbfReader::Deleted() const
{
    return *Record() == '*';
}

const TDbfField &TDbfReader::Field(const QString &Name) const
{
    const int I = FieldIndex(Name);
    if (I < 0)
        throw Exception(QStringLiteral("Field '") + Name + QStringLiteral("' not found in '")
                        + QFileInfo(FFileName).fileName() + QStringLiteral("'."));
    return FFields[I];
}

QByteArray TDbfReader::FieldBytes(const QString &Name) const
{
    const TDbfField &F = Field(Name);
    // Open's fit checks keep this slice inside the record.
    const QByteArray Raw(Record() + F.Offset, F.Length);
    // Memo fields are resolved through the memo file, numeric fields are trimmed on both sides,
    // logical and date fields stay raw, and all others lose trailing blanks.
    switch (F.Type) {
    case 'M':
        return MemoText(Raw);
    case 'N':
    case 'F':
        return Raw.trimmed();
    case 'L':
    case 'D':
        return Raw;
    default:
        return TrimRightBlanks(Raw);
    }
}

QByteArray TDbfReader::MemoText(const QByteArray &BlockText) const
{
    const QString Shown = QFileInfo(FFileName).fileName();
    const auto Damaged = [&](const QString &Why) {
        return Exception(QStringLiteral("Damaged memo file of '") + Shown + QStringLiteral("': ") + Why);
    };
    // The field holds a decimal block number; a blank field means there is no memo.
    const QByteArray Digits = BlockText.trimmed();
    if (Digits.isEmpty())
        return QByteArray();
    bool Ok = false;
    const qint64 Block = Digits.toLongLong(&Ok);
    if (!Ok || Block < 0)
        throw Exception(QStringLiteral("Damaged memo reference in '") + Shown + QStringLiteral("'."));
    if (Block == 0)
        return QByteArray();
    // Block 0 is the memo file's header; a block must start inside the file.
    const qint64 Size = FMemo.size();
    // Example: a 2048-byte memo file with 512-byte blocks gives (2047)/512 = 3, so blocks 1 to 3
    // pass and block 4, which would start at byte 2048, is refused.
    if (Block > (Size - 1) / FMemoBlockSize)
        throw Damaged(QStringLiteral("a memo lies beyond its end."));
    const qint64 Start = Block * FMemoBlockSize;
    // A block starting with the bytes FF FF 08 00 stores its length at bytes 4-7, counting those 8
    // header bytes; for example, a length of 20 yields 12 bytes of text.
    if (Size - Start >= 8 && uchar(FMemo[Start]) == 0xFF && uchar(FMemo[Start + 1]) == 0xFF
        && FMemo[Start + 2] == '\x08' && FMemo[Start + 3] == '\0') {
        const qint64 Length = qint64(ReadU32(FMemo, Start + 4)) - 8;
        if (Length < 0 || Length > Size - (Start + 8))
            throw Damaged(QStringLiteral("a memo is truncated."));
        return FMemo.mid(Start + 8, Length);
    }
    // Without that marker, the text runs from the block start to the first 0x1A byte, or to the
    // end of the file.
    qsizetype End = FMemo.indexOf('\x1A', Start);
    if (End < 0)
        End = Size;
    return FMemo.mid(Start, End - Start);
}

QString TDbfReader::AsString(const QString &Name, int CodePage) const
{
    return DecodeCodePage(FieldBytes(Name), CodePage);
}

bool TDbfReader::AsBoolean(const QString &Name) const
{
    const QByteArray B = FieldBytes(Name).trimmed();
    // True only when the first non-blank byte is T, t, Y or y; a blank field gives false.
    return !B.isEmpty() && QByteArray("TtYy").contains(B[0]);
}

int TDbfReader::AsInteger(const QString &Name) const
{
    bool Ok = false;
    const int V = FieldBytes(Name).trimmed().toInt(&Ok);
    // Empty or non-numeric text gives 0, so it cannot be told apart from a stored 0.
    return Ok ? V : 0;
}
