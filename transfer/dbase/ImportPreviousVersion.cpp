/*
 * Imports glossaries from a folder of dBase tables: one glossary table lists them, and each
 * glossary's expressions sit in a table whose file name is built from its GLOSNUM field. The
 * constructor opens the glossary table, checks its required fields and builds FGlosOrder, the
 * record numbers sorted by GLOSSORT or else GLOSNAME. The base import then drives FirstGlossary
 * and NextGlossary, which move FGlosPos through that order, set the glossary table's current
 * record and reopen the expression table. That current record is the state every other method
 * reads, and ListGlossaries restores it after walking all records. ReadRow decodes each used
 * slot's bytes in a code page taken from system settings and, optionally, from FONTS.dbf.
 */
#include "transfer/dbase/ImportPreviousVersion.h"

#include "transfer/text/TextCodec.h"

#include "data/Global.h"
#include "data/db/Exceptions.h"

#include <QSettings>

#include <algorithm>

namespace {

// Builds a field name from a prefix and a slot number, e.g. ("EXP", 3) gives "EXP3".
QString SlotField(const char *Prefix, int N)
{
    return QLatin1String(Prefix) + QString::number(N);
}

QSettings PreviousVersionSettings()
{
    // Settings are read from the system-wide scope under this organization name only.
    return QSettings(QSettings::SystemScope, QStringLiteral("Marnavell"));
}

bool ReadSettingInteger(const QVariant &V, int &Value)
{
    // Only integer, text, byte-array and boolean values are converted; booleans give 1 or 0.
    bool Ok = false;
    int R = 0;
    switch (V.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        R = V.toInt(&Ok);
        break;
    case QMetaType::Bool:
        R = V.toBool() ? 1 : 0;
        Ok = true;
        break;
    default:
        break;
    }
    // On any other type, or on text that does not parse, false is returned and Value keeps the
    // caller's default.
    if (Ok)
        Value = R;
    return Ok;
}

// GLOSNUM as a glossary number: digits only (a numeric field may carry zero decimals).
bool GlossaryNumber(const QByteArray &Text, int &Number)
{
    // Example: " 12.00 " trims to "12.00"; its decimals are all zeros, so it truncates to "12" and
    // gives 12. "12.5" is refused.
    QByteArray T = Text.trimmed();
    const qsizetype Dot = T.indexOf('.');
    if (Dot >= 0) {
        for (qsizetype I = Dot + 1; I < T.size(); ++I)
            if (T[I] != '0')
                return false;
        T.truncate(Dot);
    }
    // At most nine digits keeps the value within int range; an empty text, a sign or any other
    // character is refused.
    if (T.isEmpty() || T.size() > 9)
        return false;
    for (char C : std::as_const(T))
        if (C < '0' || C > '9')
            return false;
    Number = T.toInt();
    return true;
}

} // namespace

TImportPrevVer::TImportPrevVer(TDatabase &Db, const QString &FolderName)
    : TBaseImport(Db, FolderName), Folder(FolderName)
{
    GlosTable = std::make_unique<TDbfReader>();
    // A missing file and a missing required field both surface as one outer message, with the
    // inner reason after two carriage returns.
    try {
        const QString Name = FindFileInFolder(Folder, QStringLiteral("GLOS.dbf"));
        if (Name.isEmpty())
            throw Exception(QStringLiteral("The file 'GLOS.dbf' does not exist in '") + Folder + QStringLiteral("'."));
        GlosTable->Open(Name);
        for (const char *Required : {"GLOSNAME", "GLOSNUM"})
            if (!GlosTable->HasField(QLatin1String(Required)))
                throw Exception(QStringLiteral("Field '") + QLatin1String(Required)
                                + QStringLiteral("' not found in 'GLOS.dbf'."));
    } catch (const Exception &E) {
        throw Exception(QStringLiteral("Problem Opening 'GLOS.dbf' For Previous Version Import.\r\r") + E.Message());
    }
    // The expression reader exists from here on, so Close and EndOfRows can use it before any
    // expression table is opened.
    ExpDbf = std::make_unique<TDbfReader>();

    // The glossary order is that of the sort column when the table has one, else of the name.
    const QString SortField = GlosTable->HasField(QStringLiteral("GLOSSORT")) ? QStringLiteral("GLOSSORT")
                                                                               : QStringLiteral("GLOSNAME");
    // Keys pair the upper-cased decoded sort text with the record number. The stable sort keeps
    // table order among equal keys, so records in table order with keys B, A, A are ordered
    // second, third, first.
    QList<QPair<QString, int>> Keys;
    for (GlosTable->First(); !GlosTable->Eof(); GlosTable->Next())
        Keys << qMakePair(AnsiToString(GlosTable->FieldBytes(SortField)).toUpper(), GlosTable->RecNo());
    std::stable_sort(Keys.begin(), Keys.end(), [](const auto &A, const auto &B) { return A.first < B.first; });
    for (const auto &K : std::as_const(Keys))
        FGlosOrder << K.second;
    // This places the cursor on the first glossary in that order, when there is one, without
    // opening its expression table; FirstGlossary does that.
    SelectGlossary(0);
}

TImportPrevVer::~TImportPrevVer()
{
    // The qualified call runs this class's Close directly rather than through virtual dispatch.
    TImportPrevVer::Close();
}

void TImportPrevVer::Close() noexcept
{
    if (ExpDbf)
        ExpDbf->Close();
    if (GlosTable)
        GlosTable->Close();
}

int TImportPrevVer::CodePageOfCharSet(int CharSet)
{
    // Any character set not listed, including the default 1 used by CodePageOfFont, falls to 1252.
    switch (CharSet) {
    case 128: return 932;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 1252;
    }
}

int TImportPrevVer::CodePageOfFont(const QByteArray &FontCode)
{
    // Both defaults are replaced only when the matching setting reads as an integer.
    int CharSet = 1;
    int ChooseFonts = 0;
    {
        QSettings S = PreviousVersionSettings();
        // With fallbacks off, only keys stored at this exact location are read.
        S.setFallbacksEnabled(false);
        ReadSettingInteger(S.value(QStringLiteral("Default Font Character Set")), CharSet);
        if (!ReadSettingInteger(S.value(QStringLiteral("Choose Fonts?")), ChooseFonts))
            ChooseFonts = 0;
    }
    // The font table is consulted only when fonts were chosen. The first record whose trimmed
    // FONTCODE equals the trimmed code sets the character set; with no match, the settings' value
    // stays. A missing FONTS.dbf throws.
    if (ChooseFonts != 0) {
        const QString Name = FindFileInFolder(Folder, QStringLiteral("FONTS.dbf"));
        if (Name.isEmpty())
            throw Exception(QStringLiteral("The file 'FONTS.dbf' does not exist in '") + Folder + QStringLiteral("'."));
        // The font table is opened and scanned on every call, and ToWide calls this once for each
        // expression it decodes.
        TDbfReader Fonts(Name);
        const QByteArray Key = FontCode.trimmed();
        for (Fonts.First(); !Fonts.Eof(); Fonts.Next())
            if (Fonts.FieldBytes(QStringLiteral("FONTCODE")).trimmed() == Key) {
                CharSet = Fonts.AsInteger(QStringLiteral("FONTCHSET"));
                break;
            }
    }
    return CodePageOfCharSet(CharSet);
}

QString TImportPrevVer::ToWide(const QByteArray &Value, const QByteArray &FontCode)
{
    return DecodeCodePage(Value, CodePageOfFont(FontCode));
}

void TImportPrevVer::SelectGlossary(int Position)
{
    // A position at or past the end leaves the record where it was; EndOfGlossaries then reports
    // the end.
    FGlosPos = Position;
    if (FGlosPos < FGlosOrder.size())
        GlosTable->SetRecNo(FGlosOrder[FGlosPos]);
}

void TImportPrevVer::OpenExpTable()
{
    // With no glossaries nothing is opened, so ExpDbf stays closed and EndOfRows is true.
    if (FGlosOrder.isEmpty())
        return;
    ExpDbf->Close();
    const QByteArray GlosNumText = GlosTable->FieldBytes(QStringLiteral("GLOSNUM"));
    int GlosNum = 0;
    const bool Valid = GlossaryNumber(GlosNumText, GlosNum);
    // A valid number names the table by its value, e.g. "12.00" gives "EXP12.DBF". Otherwise the
    // raw trimmed text is used, so the error names what was found.
    const QString TableName = QStringLiteral("EXP")
                              + (Valid ? QString::number(GlosNum) : AnsiToString(GlosNumText.trimmed()))
                              + QStringLiteral(".DBF");
    try {
        if (!Valid)
            throw Exception(QStringLiteral("Invalid glossary number."));
        const QString Name = FindFileInFolder(Folder, TableName);
        if (Name.isEmpty())
            throw Exception(QStringLiteral("The file does not exist."));
        ExpDbf->Open(Name);
    } catch (const Exception &E) {
        throw Exception(QStringLiteral("Problem Opening Expression Table '") + TableName
                        + QStringLiteral("'.  Try Recovery Operations In Previous Version.\r\r") + E.Message());
    }
}

void TImportPrevVer::ListGlossaries(QStringList &Items)
{
    Items.clear();
    // Listing moves the cursor over every glossary; the saved position is reselected afterwards so
    // an import in progress keeps its current glossary.
    const int Saved = FGlosPos;
    for (int I = 0; I < FGlosOrder.size(); ++I) {
        GlosTable->SetRecNo(FGlosOrder[I]);
        Items << AnsiToString(GlosTable->FieldBytes(QStringLiteral("GLOSNAME")));
    }
    SelectGlossary(Saved);
}

void TImportPrevVer::FirstGlossary()
{
    SelectGlossary(0);
    OpenExpTable();
}

void TImportPrevVer::GetGlossaryName(QString &Name)
{
    Name = AnsiToString(GlosTable->FieldBytes(QStringLiteral("GLOSNAME")));
}

bool TImportPrevVer::EndOfGlossaries()
{
    return FGlosPos >= FGlosOrder.size();
}

void TImportPrevVer::ReadLanguages()
{
    for (int N = 1; N <= 12; ++N)
        Languages[N] = AnsiToString(GlosTable->FieldBytes(SlotField("LANGUAGE", N)));
    // On SQLite widths are never unlimited; otherwise the source glossary's MEMOEXP flag decides.
    if (Database.IsSQLite())
        WidthQuestionMode = wqmNeverUnlimited;
    else if (GlosTable->AsBoolean(QStringLiteral("MEMOEXP")))
        WidthQuestionMode = wqmAlwaysUnlimited;
    else
        WidthQuestionMode = wqmNeverUnlimited;
}

bool TImportPrevVer::EndOfRows()
{
    return !ExpDbf->IsOpen() || ExpDbf->Eof();
}

bool TImportPrevVer::ReadRow()
{
    // A slot with a blank language is skipped and keeps the value left by the caller's clear. Each
    // other slot's EXPn bytes are decoded in the code page of that slot's FONTCODEn.
    for (int N = 1; N <= 12; ++N) {
        if (IsBlank(AnsiToString(GlosTable->FieldBytes(SlotField("LANGUAGE", N)))))
            continue;
        Expressions[N] = ToWide(ExpDbf->FieldBytes(SlotField("EXP", N)), GlosTable->FieldBytes(SlotField("FONTCODE", N)));
    }
    // Every row is accepted.
    return true;
}

void TImportPrevVer::NextRow()
{
    ExpDbf->Next();
}

QString TImportPrevVer::GlossaryPlace() const
{
    // The record is shown as RecNo plus one.
    return QStringLiteral("File '") + GlosTable->FileName() + QStringLiteral("', Record ")
           + QString::number(GlosTable->RecNo() + 1);
}

// The base import calls this after every glossary, selected or not, so an unreadable expression
// table throws even for a glossary that is not being imported.
void TImportPrevVer::NextGlossary()
{
    // Past the last glossary the current record stays on it, as a table cursor's does.
    if (FGlosPos + 1 < FGlosOrder.size())
        SelectGlossary(FGlosPos + 1);
    else
        FGlosPos = int(FGlosOrder.size());
    OpenExpTable();
}
