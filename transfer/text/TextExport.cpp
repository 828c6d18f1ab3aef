/*
 * Writes glossaries as CRLF-ended lines to a QSaveFile, so the target file is replaced only when
 * Finish commits; destroying the exporter without Finish leaves the old file untouched. In Append
 * mode the file's present bytes are copied into the new save file first. Each glossary is written
 * as the marker line, its name, a line of language names, and then one line per row, in UTF-8 or,
 * with PreviousVersionFormat, in ANSI.
 */
#include "transfer/text/TextExport.h"
#include "transfer/text/TextCodec.h"

#include "data/Global.h"
#include "data/db/Exceptions.h"

#include <QFile>

const QString TExportTextFile::GlossaryMarker = QStringLiteral("New GLOSSARY");

TExportTextFile::TExportTextFile(TDatabase &Db, const QString &FileName, bool Append) : TBaseExport(Db, FileName)
{
    // Builds, but does not throw, the exception that names the file.
    const auto Fail = [&FileName](const QString &Error) {
        return Exception(QStringLiteral("Problem Creating Text File '") + FileName + QStringLiteral("'.\r\r") + Error);
    };
    QByteArray OldBytes;
    // Appending to a file that does not exist simply starts a new file.
    if (Append && QFile::exists(FileName)) {
        QFile Old(FileName);
        if (!Old.open(QIODevice::ReadOnly))
            throw Fail(Old.errorString());
        OldBytes = Old.readAll();
        if (Old.error() != QFileDevice::NoError)
            throw Fail(Old.errorString());
    }
    // The old contents have to be read before this, because the QSaveFile writes to a temporary
    // file that replaces the target only on commit.
    FTextFile = std::make_unique<QSaveFile>(FileName);
    if (!FTextFile->open(QIODevice::WriteOnly))
        throw Fail(FTextFile->errorString());
    if (!OldBytes.isEmpty() && FTextFile->write(OldBytes) != OldBytes.size())
        throw Fail(FTextFile->errorString());
}

TExportTextFile::~TExportTextFile()
{
    // Discards the temporary file, so an export that never reached Finish leaves the existing file
    // as it was.
    if (FTextFile)
        FTextFile->cancelWriting();
}

void TExportTextFile::Finish()
{
    if (!FTextFile)
        return;
    // Taken out before commit, so a second Finish returns at once and a later WriteLine throws "Is
    // Closed", even when the commit failed.
    std::unique_ptr<QSaveFile> File = std::move(FTextFile);
    if (!File->commit())
        throw Exception(QStringLiteral("Problem Saving Text File '") + Target + QStringLiteral("'.\r\r")
                        + File->errorString());
}

QString TExportTextFile::JoinFields(const QStringList &Fields)
{
    QString Line = Fields.join(QLatin1Char('\t'));
    // For example, {"", "b"} joins to "\tb" and is written as " \tb"; a single empty field gives "
    // ".
    if (!Fields.isEmpty() && Fields.first().isEmpty())
        Line.prepend(QLatin1Char(' '));
    return Line;
}

void TExportTextFile::WriteLine(const QString &Line)
{
    if (!FTextFile)
        throw Exception(QStringLiteral("Text File '") + Target + QStringLiteral("' Is Closed"));
    // The ANSI path writes "?" for each character the code page lacks.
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
