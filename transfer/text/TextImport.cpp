#include "transfer/text/TextImport.h"
#include "transfer/text/TextCodec.h"

#include "data/Global.h"
#include "data/db/Exceptions.h"

namespace {
constexpr int SlotCount = 12;
} // namespace

// ---------------------------------------------------------------------------
// TImportTextFile

const QString TImportTextFile::GlossaryMarker = QStringLiteral("New GLOSSARY");

TImportTextFile::TImportTextFile(TDatabase &Db, const QString &File) : TBaseImport(Db, File), FTextFile(File)
{
    if (!FTextFile.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Problem Opening Text File '") + FileName + QStringLiteral("'.\r\r")
                        + FTextFile.errorString());
    // The format reads UTF-8 and ANSI only: UTF-16 would read as one line of noise and list no glossary.
    const QByteArray Start = FTextFile.peek(2);
    if (Start == QByteArray("\xFF\xFE", 2) || Start == QByteArray("\xFE\xFF", 2))
        throw Exception(QStringLiteral("Problem Opening Text File '") + FileName + QStringLiteral("'.\r\r")
                        + QStringLiteral("The file is in UTF-16 (Unicode) encoding, which the text format does not "
                                         "read: it reads UTF-8 and ANSI text. Save the file as UTF-8 text in your "
                                         "editor, then import it again."));
}

TImportTextFile::~TImportTextFile()
{
    TImportTextFile::Close();
}

void TImportTextFile::Close() noexcept
{
    FTextFile.close();
}

QStringList TImportTextFile::SplitFields(const QString &Line)
{
    QString Text = Line;
    if (!Text.endsWith(QLatin1Char('\t')) && !IsBlank(Text))
        Text += QLatin1Char('\t');
    QStringList Fields = Text.split(QLatin1Char('\t'));
    Fields.removeLast();
    return Fields;
}

void TImportTextFile::Rewind()
{
    // Editors often start a UTF-8 file with a byte-order mark: it belongs to no line, so
    // that the first line can still be the marker. A mark anywhere else is text.
    static const QByteArray Utf8Mark("\xEF\xBB\xBF", 3);
    if (!FTextFile.isOpen() || !FTextFile.seek(0) || (FTextFile.peek(3) == Utf8Mark && !FTextFile.seek(3)))
        throw Exception(QStringLiteral("Problem Reading Text File '") + FileName + QStringLiteral("'.\r\r")
                        + FTextFile.errorString());
    FCtrlZSeen = false;
    FLinesRead = 0;
}

bool TImportTextFile::AtEnd()
{
    if (FCtrlZSeen || FTextFile.atEnd())
        return true;
    char C = 0;
    return FTextFile.peek(&C, 1) == 1 && C == 26;
}

void TImportTextFile::ReadLine()
{
    if (AtEnd()) {
        CurrentLine.clear();
        return;
    }
    QByteArray Bytes = FTextFile.readLine();
    if (Bytes.isEmpty() && !FTextFile.atEnd())
        throw Exception(QStringLiteral("Problem Reading Text File '") + FileName + QStringLiteral("'.\r\r")
                        + FTextFile.errorString());
    ++FLinesRead;
    if (Bytes.endsWith('\n'))
        Bytes.chop(1);
    const qsizetype CtrlZ = Bytes.indexOf(char(26));
    if (CtrlZ == 0)
        FCtrlZSeen = true;
    if (CtrlZ >= 0)
        Bytes.truncate(CtrlZ);
    Bytes.replace("\r", "");
    CurrentLine = DecodeTextLine(Bytes);
}

void TImportTextFile::SplitLine(TLangOrExpArray &Slots)
{
    Slots.Clear();
    const QStringList Fields = SplitFields(CurrentLine);
    for (int K = 0; K < Fields.size() && K < SlotCount; ++K)
        Slots[K + 1] = Fields[K];
    if (Fields.size() > SlotCount)
        ErrorLog << QStringLiteral("Warning - Too Many Fields (") + QString::number(Fields.size())
                        + QStringLiteral(") - Only The First 12 Were Imported")
                 << QStringLiteral("  Glossary = ") + GlossaryName << QStringLiteral("  Line = ") + CurrentLine
                 << QString();
}

void TImportTextFile::ListGlossaries(QStringList &Items)
{
    Items.clear();
    Rewind();
    while (!AtEnd()) {
        ReadLine();
        if (CurrentLine == GlossaryMarker) {
            ReadLine();
            Items << CurrentLine;
        }
    }
}

void TImportTextFile::FirstGlossary()
{
    Rewind();
    // The first line (the marker) is passed over whatever it holds; the first candidate
    // name is line 2. Nothing before it is a glossary, so no empty name stands in front
    // of it to be taken for a listed blank name.
    ReadLine();
    NextGlossary();
    CurrentLine.clear();
}

void TImportTextFile::GetGlossaryName(QString &Name)
{
    Name = PendingName;
}

bool TImportTextFile::EndOfGlossaries()
{
    return AtEnd();
}

bool TImportTextFile::EndOfRows()
{
    return AtEnd() || CurrentLine == GlossaryMarker;
}

void TImportTextFile::ReadLanguages()
{
    ReadLine();
    SplitLine(Languages);
}

bool TImportTextFile::ReadRow()
{
    ReadLine();
    SplitLine(Expressions);
    return CurrentLine != GlossaryMarker;
}

void TImportTextFile::NextGlossary()
{
    ReadLine();
    PendingName = CurrentLine;
    PendingNameLine = FLinesRead;
}

QString TImportTextFile::GlossaryPlace() const
{
    return QStringLiteral("Text File '") + FileName + QStringLiteral("', Line ") + QString::number(PendingNameLine);
}
