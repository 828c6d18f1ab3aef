#include "ExportClasses.h"

#include "TextCodec.h"

#include "data/ExpTable.h"
#include "data/GlosTable.h"
#include "data/db/Exceptions.h"

#include <QFile>

namespace {
// Language slots are numbered 1 to SlotCount, and UsedSlots tests each one.
constexpr int SlotCount = 12;
} // namespace

// ---------------------------------------------------------------------------
// TBaseExport

TBaseExport::TBaseExport(const QString &Target) : Target(Target) {}

TBaseExport::~TBaseExport() = default;

void TBaseExport::Export(const QStringList &GlosNumbers, const TExportProgressEvent &OnProgress)
{
    Aborted = false;
    GlosTable = MakeTable<TGlosTable>();
    // Its destructor drops the row fields and both tables however Export leaves, including by an
    // exception from a write step.
    struct TFreeTables {
        TBaseExport *Self;
        ~TFreeTables()
        {
            Self->FRowFields.clear();
            Self->ExpTable.reset();
            Self->GlosTable.reset();
        }
    } FreeTables{this};
    // GlossaryCounter counts entries of GlosNumbers, skipped ones included, so progress for the
    // third number reports 3 even if the second had no languages.
    GlossaryCounter = 0;
    for (const QString &Number : GlosNumbers) {
        ++GlossaryCounter;
        if (Aborted)
            break;
        GlosTable->OpenGlossary(Number.toLongLong());
        // A glossary with no used language produces no output at all, not even its BeginGlossary
        // marker.
        if (GlosTable->LanguageCount() == 0)
            continue;
        ExpTable = MakeTable<TExpTable>(GlosTable->DataSet->FieldByName(QStringLiteral("iGlosNum"))->AsLargeInt());
        ExpTable->OpenAll();
        // FRowFields runs parallel to UsedSlots: entry i is the expression field of the i-th used
        // slot, or null when FindField finds none, which RowExpressions handles.
        FRowFields.clear();
        for (int N : UsedSlots())
            FRowFields << ExpTable->DataSet->FindField(ExpFieldName(N));
        BeginGlossary();
        WriteLanguages();
        TDbDataSet *D = ExpTable->DataSet;
        D->First();
        RowCounter = 0;
        // Aborted is checked before each row and each glossary; a glossary interrupted mid-way
        // does not get EndGlossary.
        while (!D->Eof() && !Aborted) {
            ++RowCounter;
            if (OnProgress)
                OnProgress(GlossaryName(), GlossaryCounter, RowCounter);
            WriteRow();
            D->Next();
        }
        FRowFields.clear();
        ExpTable.reset();
        if (!Aborted)
            EndGlossary();
    }
}

// Example: a glossary whose slots 1 and 3 hold languages yields {1, 3}, so both the language line
// and every row have two columns.
QList<int> TBaseExport::UsedSlots() const
{
    QList<int> Slots;
    for (int N = 1; N <= SlotCount; ++N)
        if (TGlosTable::LanguageUsed(GlosTable->DataSet->FieldByName(LangFieldName(N))->Value()))
            Slots << N;
    return Slots;
}

QString TBaseExport::GlossaryName() const
{
    return GlosTable->DataSet->FieldByName(QStringLiteral("cGlosName"))->AsString();
}

QStringList TBaseExport::LanguageNames() const
{
    QStringList Names;
    for (int N : UsedSlots())
        Names << GlosTable->DataSet->FieldByName(LangFieldName(N))->AsString();
    return Names;
}

// Missing fields and NULL values become NullText, so every row keeps exactly one entry per used
// slot.
QStringList TBaseExport::RowExpressions(const QString &NullText) const
{
    QStringList Values;
    Values.reserve(FRowFields.size());
    for (const TDbField *F : FRowFields)
        Values << (!F || F->IsNull() ? NullText : F->AsString());
    return Values;
}

// ---------------------------------------------------------------------------
// TExportTextFile

const QString TExportTextFile::GlossaryMarker = QStringLiteral("New GLOSSARY");

// In append mode the old contents are read first and copied into the new QSaveFile, which always
// starts an empty file; any open, read or write failure throws with the file name and the system's
// error text.
TExportTextFile::TExportTextFile(const QString &FileName, bool Append) : TBaseExport(FileName)
{
    const auto Fail = [&FileName](const QString &Error) {
        return Exception(QStringLiteral("Problem Creating Text File '") + FileName + QStringLiteral("'.\r\r") + Error);
    };
    QByteArray OldBytes;
    if (Append && QFile::exists(FileName)) {
        QFile Old(FileName);
        if (!Old.open(QIODevice::ReadOnly))
            throw Fail(Old.errorString());
        OldBytes = Old.readAll();
        if (Old.error() != QFileDevice::NoError)
            throw Fail(Old.errorString());
    }
    FTextFile = std::make_unique<QSaveFile>(FileName);
    if (!FTextFile->open(QIODevice::WriteOnly))
        throw Fail(FTextFile->errorString());
    if (!OldBytes.isEmpty() && FTextFile->write(OldBytes) != OldBytes.size())
        throw Fail(FTextFile->errorString());
}

// Destroying the exporter without Finish cancels the write, so the target file stays as it was.
TExportTextFile::~TExportTextFile()
{
    if (FTextFile)
        FTextFile->cancelWriting();
}

void TExportTextFile::Finish()
{
    if (!FTextFile)
        return;
    // FTextFile is moved out first, so after Finish, whether commit succeeds or throws, the
    // exporter counts as closed and a second Finish does nothing.
    std::unique_ptr<QSaveFile> File = std::move(FTextFile);
    if (!File->commit())
        throw Exception(QStringLiteral("Problem Saving Text File '") + Target + QStringLiteral("'.\r\r")
                        + File->errorString());
}

QString TExportTextFile::JoinFields(const QStringList &Fields)
{
    QString Line = Fields.join(QLatin1Char('\t'));
    // A leading empty field gets a space in front, so the line never starts with a tab; e.g. {"",
    // "chat"} becomes " \tchat".
    if (!Fields.isEmpty() && Fields.first().isEmpty())
        Line.prepend(QLatin1Char(' '));
    return Line;
}

void TExportTextFile::WriteLine(const QString &Line)
{
    if (!FTextFile)
        throw Exception(QStringLiteral("Text File '") + Target + QStringLiteral("' Is Closed"));
    // PreviousVersionFormat chooses ANSI bytes from StringToAnsi over UTF-8; each line ends in CR
    // LF, and a short write throws.
    QByteArray Bytes = PreviousVersionFormat ? StringToAnsi(Line) : Line.toUtf8();
    Bytes.append("\r\n", 2);
    if (FTextFile->write(Bytes) != Bytes.size())
        throw Exception(FTextFile->errorString());
}

void TExportTextFile::BeginGlossary()
{
    WriteLine(GlossaryMarker);
    WriteLine(GlossaryName());
}

void TExportTextFile::WriteLanguages()
{
    WriteLine(JoinFields(LanguageNames()));
}

void TExportTextFile::WriteRow()
{
    WriteLine(JoinFields(RowExpressions()));
}
