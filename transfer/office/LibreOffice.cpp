#include "transfer/office/LibreOffice.h"

#include "data/ZRXInfo.h"
#include "data/db/Exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/sheet/XViewFreezable.hpp>
#include <com/sun/star/style/NumberingType.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/PageNumberType.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>
#include <osl/file.hxx>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

using namespace css;
using rtl::OUString;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {
// The exit code with which soffice asks to be started again (after preparing a new profile).
constexpr int RestartExitCode = 81;
// Rows of a text table read or written in one call.
constexpr int TableBand = 100;

OUString ToOU(const QString &S)
{
    return OUString(reinterpret_cast<const sal_Unicode *>(S.utf16()), S.size());
}

QString ToQ(const OUString &S)
{
    return QString(reinterpret_cast<const QChar *>(S.getStr()), S.getLength());
}

// Runs Body, turning a UNO exception into the program's own with the office's message.
template <class F> auto Uno(F Body) -> decltype(Body())
{
    try {
        return Body();
    } catch (const uno::Exception &E) {
        QString Msg = ToQ(E.Message).trimmed();
        if (Msg.isEmpty())
            Msg = ToQ(cppu::getCaughtException().getValueTypeName());
        throw Exception(Msg);
    }
}

QString ProgramFolder()
{
    const QString Soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!Soffice.isEmpty())
        return QFileInfo(QFileInfo(Soffice).canonicalFilePath()).absolutePath();
    return QStringLiteral("/usr/lib/libreoffice/program");
}

Reference<uno::XComponentContext> LocalContext(const QString &Folder)
{
    static Reference<uno::XComponentContext> Context;
    if (!Context.is()) {
        ::setenv("URE_BOOTSTRAP", ("vnd.sun.star.pathname:" + Folder + "/fundamentalrc").toLocal8Bit().constData(), 0);
        Context = Uno([&] { return cppu::defaultBootstrap_InitialComponentContext(ToOU(OfficeFileUrl(Folder + "/unorc"))); });
    }
    return Context;
}

beans::PropertyValue Property(const char *Name, const uno::Any &Value)
{
    beans::PropertyValue P;
    P.Name = OUString::createFromAscii(Name);
    P.Value = Value;
    return P;
}

uno::Sequence<beans::PropertyValue> Properties(std::initializer_list<beans::PropertyValue> List)
{
    return uno::Sequence<beans::PropertyValue>(List.begin(), sal_Int32(List.size()));
}

// Answers the questions the office asks while it opens a user's file: each one is
// declined, and a password asked for is remembered so that the failure can say so.
class TLoadQuestions : public cppu::WeakImplHelper1<task::XInteractionHandler> {
public:
    bool PasswordAsked = false;

    void SAL_CALL handle(const Reference<task::XInteractionRequest> &Request) override
    {
        if (Request->getRequest().isExtractableTo(cppu::UnoType<task::PasswordRequest>::get()))
            PasswordAsked = true;
        for (const Reference<task::XInteractionContinuation> &C : Request->getContinuations())
            if (Reference<task::XInteractionAbort> Abort{C, UNO_QUERY}; Abort.is()) {
                Abort->select();
                return;
            }
    }
};

// How a user's file is opened: hidden, read-only, no macros, no link updates, the
// office's questions declined by Questions.
uno::Sequence<beans::PropertyValue> UserFileProperties(const rtl::Reference<TLoadQuestions> &Questions)
{
    return Properties({Property("Hidden", uno::Any(true)), Property("ReadOnly", uno::Any(true)),
                       Property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
                       Property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)),
                       Property("InteractionHandler", uno::Any(Reference<task::XInteractionHandler>(Questions.get())))});
}

// Runs Body, a load of a user's file with Questions; a load that fails or gives no
// document says in words of ours when the file wanted a password.
template <class F> Reference<lang::XComponent> LoadAnswering(const rtl::Reference<TLoadQuestions> &Questions, F Body)
{
    const QString Protected = QStringLiteral("The File Is Protected By A Password.");
    Reference<lang::XComponent> Doc;
    try {
        Doc = Body();
    } catch (const Exception &) {
        if (Questions->PasswordAsked)
            throw Exception(Protected);
        throw;
    }
    if (!Doc.is())
        throw Exception(Questions->PasswordAsked ? Protected : QStringLiteral("The document could not be loaded."));
    return Doc;
}

// The lock file an office keeps beside a document it has open:
// ".~lock.<name>#", holding "user,host,profile,time,".
QString LockFileOf(const QString &FileName)
{
    const QFileInfo Info(FileName);
    return Info.absolutePath() + QStringLiteral("/.~lock.") + Info.fileName() + QLatin1Char('#');
}

// Why a store failed, from the class of the office's error code in its message
// ("... failed: 0x507(Error Area:Io Class:Access Code:7) at ...").
QString StoreFailure(const QString &OfficeMessage)
{
    static const QRegularExpression ClassOf(QStringLiteral("Class:(\\w+)"));
    const QString Class = ClassOf.match(OfficeMessage).captured(1);
    static const QHash<QString, QString> Reasons{
        {QStringLiteral("Access"), QStringLiteral("Access Denied")},
        {QStringLiteral("NotExists"), QStringLiteral("The Folder Does Not Exist")},
        {QStringLiteral("Space"), QStringLiteral("The Disk Is Full")},
        {QStringLiteral("Locking"), QStringLiteral("The File Is Locked")},
        {QStringLiteral("Write"), QStringLiteral("Write Error")},
        {QStringLiteral("Abort"), QStringLiteral("The Office Stopped Writing It")},
    };
    return Reasons.value(Class, QStringLiteral("The Office Could Not Write It"));
}

// While the office writes a file it keeps its lock file and a temporary file
// ("lu*.tmp") beside it. The target of a store is recorded in the office's profile
// until the store ends, so that the litter of an office killed meanwhile can be
// found and removed with its profile.
QString StoreRecordOf(const QString &Profile)
{
    return Profile + QStringLiteral("/storing");
}

void StoreDocument(const Reference<lang::XComponent> &Doc, const QString &FileName, const QString &Filter,
                   const QString &Password, const QString &Profile)
{
    // The office refuses to write over a document another office has open, with its error code.
    if (QFile Lock(LockFileOf(FileName)); Lock.open(QIODevice::ReadOnly)) {
        const QStringList Owner = QString::fromUtf8(Lock.read(4096)).split(QLatin1Char(','));
        throw Exception(QStringLiteral("The File Is Open In Another Program (user \"%1\" on host \"%2\"). Close It There "
                                       "And Try Again.")
                            .arg(Owner.value(0).trimmed(), Owner.value(1).trimmed()));
    }
    Uno([&] {
        auto Props = Properties({Property("FilterName", uno::Any(ToOU(Filter))), Property("Overwrite", uno::Any(true))});
        if (!Password.isEmpty()) {
            Props.realloc(Props.getLength() + 1);
            Props.getArray()[Props.getLength() - 1] = Property("Password", uno::Any(ToOU(Password)));
        }
        QFile Record(StoreRecordOf(Profile));
        if (Record.open(QIODevice::WriteOnly))
            Record.write(QFileInfo(FileName).absoluteFilePath().toUtf8());
        Record.close();
        const auto Ended = qScopeGuard([&] { Record.remove(); });
        try {
            Reference<frame::XStorable>(Doc, UNO_QUERY_THROW)->storeToURL(ToOU(OfficeFileUrl(FileName)), Props);
        } catch (const io::IOException &E) {
            throw Exception(QStringLiteral("Could Not Write '%1': %2.").arg(FileName, StoreFailure(ToQ(E.Message))));
        }
    });
}

void CloseDocument(Reference<lang::XComponent> &Doc) noexcept
{
    try {
        if (Reference<util::XCloseable> C{Doc, UNO_QUERY}; C.is())
            C->close(true);
        else if (Doc.is())
            Doc->dispose();
    } catch (...) {
    }
    Doc.clear();
}

// A cell's text as the office shows it: the block read gives texts, and numbers
// (which the office holds as values) are asked for their shown text one by one.
template <class CellAt> TCellBlock BlockTexts(const uno::Sequence<uno::Sequence<uno::Any>> &Data, CellAt Cell)
{
    TCellBlock Rows;
    Rows.reserve(Data.getLength());
    for (sal_Int32 R = 0; R < Data.getLength(); ++R) {
        QStringList Row;
        const uno::Sequence<uno::Any> &Values = Data[R];
        for (sal_Int32 C = 0; C < Values.getLength(); ++C) {
            OUString S;
            if (Values[C] >>= S)
                Row << ToQ(S);
            else if (!Values[C].hasValue())
                Row << QString();
            else
                Row << ToQ(Reference<text::XTextRange>(Cell(C, R), UNO_QUERY_THROW)->getString());
        }
        Rows << Row;
    }
    return Rows;
}

uno::Sequence<uno::Sequence<uno::Any>> BlockData(const TCellBlock &Cells, int Columns)
{
    uno::Sequence<uno::Sequence<uno::Any>> Data(Cells.size());
    auto *Rows = Data.getArray();
    for (qsizetype R = 0; R < Cells.size(); ++R) {
        uno::Sequence<uno::Any> Row(Columns);
        auto *Values = Row.getArray();
        for (int C = 0; C < Columns; ++C)
            Values[C] <<= ToOU(C < Cells[R].size() ? Cells[R][C] : QString());
        Rows[R] = Row;
    }
    return Data;
}

int Width(const TCellBlock &Cells)
{
    int Columns = 0;
    for (const QStringList &Row : Cells)
        Columns = std::max(Columns, int(Row.size()));
    return Columns;
}

class TCalcDocument : public IOfficeSpreadsheet {
public:
    TCalcDocument(Reference<lang::XComponent> Doc, QString Profile) : FDoc(std::move(Doc)), FProfile(std::move(Profile))
    {
        Reference<sheet::XSpreadsheetDocument> S(FDoc, UNO_QUERY);
        if (!S.is()) {
            CloseDocument(FDoc);
            throw Exception(QStringLiteral("The file is not a spreadsheet."));
        }
        FSheets = Uno([&] { return S->getSheets(); });
        FIndex.set(FSheets, UNO_QUERY_THROW);
    }
    ~TCalcDocument() override { Close(); }

    int SheetCount() override
    {
        return Uno([&] { return int(FIndex->getCount()); });
    }
    QString SheetName(int Index) override
    {
        return Uno([&] { return ToQ(Reference<container::XNamed>(Sheet(Index), UNO_QUERY_THROW)->getName()); });
    }
    QString CellText(int Index, int Column, int Row) override
    {
        return Uno([&] {
            return ToQ(Reference<text::XTextRange>(Sheet(Index)->getCellByPosition(Column, Row), UNO_QUERY_THROW)->getString());
        });
    }
    TCellBlock UsedCells(int Index, int MaxColumns) override
    {
        return Uno([&] {
            const Reference<sheet::XSpreadsheet> S = Sheet(Index);
            Reference<sheet::XSheetCellCursor> Cursor = S->createCursor();
            Reference<sheet::XUsedAreaCursor>(Cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
            const table::CellRangeAddress End =
                Reference<sheet::XCellRangeAddressable>(Cursor, UNO_QUERY_THROW)->getRangeAddress();
            const int Columns = std::min(End.EndColumn + 1, MaxColumns);
            if (Columns <= 0)
                return TCellBlock();
            Reference<table::XCellRange> Range = S->getCellRangeByPosition(0, 0, Columns - 1, End.EndRow);
            TCellBlock Rows = BlockTexts(Reference<sheet::XCellRangeData>(Range, UNO_QUERY_THROW)->getDataArray(),
                                         [&](int C, int R) { return S->getCellByPosition(C, R); });
            // The block read gives nothing for a formula whose result is an error; its
            // cell shows the error's text (#N/A), which is what the cell holds.
            const Reference<sheet::XSheetCellRanges> Errors =
                Reference<sheet::XCellRangesQuery>(Range, UNO_QUERY_THROW)->queryFormulaCells(sheet::FormulaResult::ERROR);
            for (const table::CellRangeAddress &A : Errors->getRangeAddresses())
                for (sal_Int32 R = A.StartRow; R <= A.EndRow; ++R)
                    for (sal_Int32 C = A.StartColumn; C <= A.EndColumn; ++C)
                        Rows[R][C] = ToQ(Reference<text::XTextRange>(S->getCellByPosition(C, R), UNO_QUERY_THROW)->getString());
            return Rows;
        });
    }
    bool HasSheet(const QString &Name) override
    {
        return Uno([&] { return bool(FSheets->hasByName(ToOU(Name))); });
    }
    int InsertSheet(const QString &Name, int Position) override
    {
        Uno([&] { FSheets->insertNewByName(ToOU(Name), sal_Int16(Position)); });
        return SheetIndex(Name);
    }
    int SheetIndex(const QString &Name) override
    {
        return Uno([&] {
            Reference<sheet::XCellRangeAddressable> S(FSheets->getByName(ToOU(Name)), UNO_QUERY_THROW);
            return int(S->getRangeAddress().Sheet);
        });
    }
    void SetCells(int Index, const TCellBlock &Cells) override
    {
        const int Columns = Width(Cells);
        if (Columns == 0)
            return;
        Uno([&] {
            Reference<table::XCellRange> Range = Sheet(Index)->getCellRangeByPosition(0, 0, Columns - 1, Cells.size() - 1);
            Reference<sheet::XCellRangeData>(Range, UNO_QUERY_THROW)->setDataArray(BlockData(Cells, Columns));
        });
    }
    void FitColumns(int Index, int Columns) override
    {
        if (Columns <= 0)
            return;
        Uno([&] {
            Reference<table::XColumnRowRange> Range(Sheet(Index)->getCellRangeByPosition(0, 0, Columns - 1, 0),
                                                    UNO_QUERY_THROW);
            Reference<beans::XPropertySet>(Range->getColumns(), UNO_QUERY_THROW)
                ->setPropertyValue("OptimalWidth", uno::Any(true));
        });
    }
    void EmphasizeFirstRow(int Index, int Columns) override
    {
        if (Columns <= 0)
            return;
        Uno([&] {
            const Reference<sheet::XSpreadsheet> S = Sheet(Index);
            const Reference<beans::XPropertySet> First(S->getCellRangeByPosition(0, 0, Columns - 1, 0), UNO_QUERY_THROW);
            for (const char *Weight : {"CharWeight", "CharWeightAsian", "CharWeightComplex"})
                First->setPropertyValue(OUString::createFromAscii(Weight), uno::Any(float(150)));
            Reference<frame::XController> View = Reference<frame::XModel>(FDoc, UNO_QUERY_THROW)->getCurrentController();
            if (!View.is())
                return;
            Reference<sheet::XSpreadsheetView>(View, UNO_QUERY_THROW)->setActiveSheet(S);
            Reference<sheet::XViewFreezable>(View, UNO_QUERY_THROW)->freezeAtPosition(0, 1);
        });
    }
    void Store(const QString &FileName, const QString &Filter, const QString &Password) override
    {
        StoreDocument(FDoc, FileName, Filter, Password, FProfile);
    }
    void Close() noexcept override
    {
        FIndex.clear();
        FSheets.clear();
        CloseDocument(FDoc);
    }

private:
    Reference<sheet::XSpreadsheet> Sheet(int Index)
    {
        return Reference<sheet::XSpreadsheet>(FIndex->getByIndex(Index), UNO_QUERY_THROW);
    }

    Reference<lang::XComponent> FDoc;
    Reference<sheet::XSpreadsheets> FSheets;
    Reference<container::XIndexAccess> FIndex;
    QString FProfile;
};

// Writer documents are read without a view: with no layout, Writer reads a large
// table quickly. A document gets a hidden frame (and so its layout) when page
// fields must show their values, before it is stored and before its header is
// read, and a new document gets it before its table is added: Writer then lays the
// rows out page by page as they are appended, whereas a finished long table laid
// out at once costs time that grows with the square of its rows.
class TWriterDocument : public IOfficeTextDocument {
public:
    TWriterDocument(Reference<lang::XComponent> Doc, Reference<frame::XDesktop2> Desktop, QString Profile)
        : FDoc(std::move(Doc)), FDesktop(std::move(Desktop)), FProfile(std::move(Profile))
    {
        if (!Reference<text::XTextDocument>(FDoc, UNO_QUERY).is()) {
            CloseDocument(FDoc);
            throw Exception(QStringLiteral("The file is not a text document."));
        }
    }
    ~TWriterDocument() override { Close(); }

    int TableCount() override
    {
        return Uno([&] { return int(Tables()->getCount()); });
    }
    TCellBlock TableCells(int Index, int MaxColumns) override
    {
        return Uno([&] {
            Reference<text::XTextTable> Table(Tables()->getByIndex(Index), UNO_QUERY_THROW);
            const Reference<table::XCellRange> Cells(Table, UNO_QUERY_THROW);
            const int RowCount = Table->getRows()->getCount();
            const int Columns = Table->getColumns()->getCount();
            // A table whose rows are not all of the same cells (cells merged or split)
            // names its cells otherwise than A1, B1 ...; the office reads no block of it.
            const uno::Sequence<OUString> Names = Table->getCellNames();
            if (Names.getLength() != RowCount * Columns
                || std::any_of(Names.begin(), Names.end(), [](const OUString &N) { return N.indexOf('.') >= 0; }))
                throw Exception(QStringLiteral("The Table Has Merged Or Split Cells, Which The Import Cannot Read."));
            TCellBlock Rows;
            for (int R = 0; R < RowCount; R += TableBand) {
                const int Last = std::min(RowCount, R + TableBand) - 1;
                Reference<sheet::XCellRangeData> Band(Cells->getCellRangeByPosition(0, R, Columns - 1, Last), UNO_QUERY_THROW);
                Rows << BlockTexts(Band->getDataArray(), [&](int C, int BandRow) { return Cells->getCellByPosition(C, R + BandRow); });
            }
            for (QStringList &Row : Rows)
                if (Row.size() > MaxColumns)
                    Row.resize(MaxColumns);
            return Rows;
        });
    }
    QString HeaderText() override
    {
        LayOut();
        return Uno([&] { return ToQ(Reference<text::XText>(PageStyle()->getPropertyValue("HeaderText"), UNO_QUERY_THROW)->getString()); });
    }
    void SetHeader(const TDocumentHeader &H) override
    {
        Uno([&] {
            const Reference<beans::XPropertySet> Style = PageStyle();
            Style->setPropertyValue("HeaderIsOn", uno::Any(true));
            Style->setPropertyValue("HeaderIsShared", uno::Any(true));
            Reference<text::XText> Header(Style->getPropertyValue("HeaderText"), UNO_QUERY_THROW);
            Header->setString(H.TitleBelow ? OUString() : ToOU(QLatin1Char('\t') + H.Title + QLatin1Char('\t')));
            Reference<text::XTextCursor> Cursor = Header->createTextCursor();
            Cursor->gotoEnd(false);
            const Reference<text::XTextRange> At(Cursor.get());
            Header->insertString(At, "Page ", false);
            Header->insertTextContent(At, Field("com.sun.star.text.TextField.PageNumber", true), false);
            Header->insertString(At, ToOU(H.OfWord), false);
            Header->insertTextContent(At, Field("com.sun.star.text.TextField.PageCount", false), false);
            if (H.TitleBelow) {
                const Reference<beans::XPropertySet> Paragraph(Cursor, UNO_QUERY_THROW);
                Paragraph->setPropertyValue("ParaAdjust", uno::Any(style::ParagraphAdjust_RIGHT));
                Header->insertControlCharacter(At, text::ControlCharacter::PARAGRAPH_BREAK, false);
                Paragraph->setPropertyValue("ParaAdjust", uno::Any(style::ParagraphAdjust_CENTER));
                Header->insertString(At, ToOU(H.Title), false);
            }
        });
    }
    void AddTable(const QString &Title, const TCellBlock &Cells, int Columns, bool EmphasizeHeading) override
    {
        LayOut();
        Uno([&] {
            Reference<text::XText> Text = Reference<text::XTextDocument>(FDoc, UNO_QUERY_THROW)->getText();
            Reference<text::XTextCursor> Cursor = Text->createTextCursor();
            Cursor->gotoEnd(false);
            const Reference<text::XTextRange> At(Cursor.get());
            if (!Title.isEmpty()) {
                Text->insertString(At, ToOU(Title), false);
                Text->insertControlCharacter(At, text::ControlCharacter::PARAGRAPH_BREAK, false);
            }
            // The table grows band by band and each band is written while it
            // holds the last rows: Writer lays out the rows appended at the end,
            // and finds their cells, far more quickly than those of a table made
            // at its full size. The second row is made with the table so that
            // the rows added copy a body row.
            Reference<text::XTextTable> Table(Factory()->createInstance("com.sun.star.text.TextTable"), UNO_QUERY_THROW);
            Table->initialize(std::clamp<sal_Int32>(Cells.size(), 1, 2), Columns);
            Text->insertTextContent(At, Reference<text::XTextContent>(Table.get()), false);
            const Reference<table::XCellRange> Range(Table, UNO_QUERY_THROW);
            const Reference<table::XTableRows> Rows = Table->getRows();
            const Reference<text::XTextViewCursor> View = ViewCursor();
            for (qsizetype R = 0; R < Cells.size(); R += TableBand) {
                const TCellBlock Band = Cells.mid(R, TableBand);
                const sal_Int32 Have = Rows->getCount();
                if (R + Band.size() > Have)
                    Rows->insertByIndex(Have, R + Band.size() - Have);
                Reference<sheet::XCellRangeData>(Range->getCellRangeByPosition(0, R, Columns - 1, R + Band.size() - 1),
                                                 UNO_QUERY_THROW)
                    ->setDataArray(BlockData(Band, Columns));
                // The band's pages are laid out before the next band comes:
                // moving the view's cursor to the end lays out the document up
                // to there. Left to the office's idle time, the layout falls
                // behind on a busy machine and the rest is paginated at once.
                if (View.is())
                    View->gotoEnd(false);
            }
            if (View.is())
                View->gotoStart(false);
            if (EmphasizeHeading) {
                Reference<beans::XPropertySet>(Table, UNO_QUERY_THROW)->setPropertyValue("RepeatHeadline", uno::Any(true));
                // A cell range selects its cells through the layout, so each
                // heading cell's text is made bold by itself.
                for (int C = 0; C < Columns; ++C) {
                    const Reference<text::XText> Cell(Range->getCellByPosition(C, 0), UNO_QUERY_THROW);
                    const Reference<text::XTextCursor> All = Cell->createTextCursor();
                    All->gotoStart(false);
                    All->gotoEnd(true);
                    Reference<beans::XPropertySet>(All, UNO_QUERY_THROW)->setPropertyValue("CharWeight", uno::Any(float(150)));
                }
            }
        });
    }
    void Store(const QString &FileName, const QString &Filter, const QString &Password) override
    {
        LayOut();
        StoreDocument(FDoc, FileName, Filter, Password, FProfile);
    }
    void Close() noexcept override
    {
        FDesktop.clear();
        CloseDocument(FDoc);
    }

private:
    void LayOut()
    {
        if (!FDesktop.is())
            return;
        Uno([&] {
            FDesktop->loadComponentFromURL("private:object", "_blank", 0,
                                           Properties({Property("Model", uno::Any(Reference<frame::XModel>(FDoc, UNO_QUERY_THROW))),
                                                       Property("Hidden", uno::Any(true))}));
        });
        FDesktop.clear();
    }
    // The cursor of the document's view; none before the layout is attached.
    Reference<text::XTextViewCursor> ViewCursor()
    {
        const Reference<text::XTextViewCursorSupplier> View(
            Reference<frame::XModel>(FDoc, UNO_QUERY_THROW)->getCurrentController(), UNO_QUERY);
        return View.is() ? View->getViewCursor() : Reference<text::XTextViewCursor>();
    }
    Reference<container::XIndexAccess> Tables()
    {
        return Reference<container::XIndexAccess>(
            Reference<text::XTextTablesSupplier>(FDoc, UNO_QUERY_THROW)->getTextTables(), UNO_QUERY_THROW);
    }
    Reference<lang::XMultiServiceFactory> Factory() { return Reference<lang::XMultiServiceFactory>(FDoc, UNO_QUERY_THROW); }
    // LibreOffice's default page style is "Standard" (shown as "Default Page Style").
    Reference<beans::XPropertySet> PageStyle()
    {
        Reference<container::XNameAccess> Families =
            Reference<style::XStyleFamiliesSupplier>(FDoc, UNO_QUERY_THROW)->getStyleFamilies();
        Reference<container::XNameAccess> Pages(Families->getByName("PageStyles"), UNO_QUERY_THROW);
        return Reference<beans::XPropertySet>(Pages->getByName("Standard"), UNO_QUERY_THROW);
    }
    Reference<text::XTextContent> Field(const char *Service, bool CurrentPage)
    {
        Reference<beans::XPropertySet> F(Factory()->createInstance(OUString::createFromAscii(Service)), UNO_QUERY_THROW);
        F->setPropertyValue("NumberingType", uno::Any(sal_Int16(style::NumberingType::ARABIC)));
        if (CurrentPage)
            F->setPropertyValue("SubType", uno::Any(text::PageNumberType_CURRENT));
        return Reference<text::XTextContent>(F, UNO_QUERY_THROW);
    }

    Reference<lang::XComponent> FDoc;
    Reference<frame::XDesktop2> FDesktop;
    QString FProfile;
};
} // namespace

QString OfficeFileUrl(const QString &FileName)
{
    OUString Url;
    const QString Absolute = QFileInfo(FileName).absoluteFilePath();
    if (osl::FileBase::getFileURLFromSystemPath(ToOU(Absolute), Url) != osl::FileBase::E_None)
        throw Exception(QStringLiteral("Invalid File Name '") + FileName + QStringLiteral("'"));
    return ToQ(Url);
}

// ---------------------------------------------------------------------------
// Profiles left by killed programs

namespace {
// The profile of an office is written by that office; the program that made it
// records itself in it before the office starts.
QString OwnerRecordOf(const QString &Profile)
{
    return Profile + QStringLiteral("/owner");
}

bool ProcessRuns(qint64 Pid)
{
    return Pid > 0 && (::kill(pid_t(Pid), 0) == 0 || errno != ESRCH);
}

// The profiles the offices running on this machine were started with.
QStringList RunningProfiles()
{
    const QByteArray Option = "-env:UserInstallation=";
    QStringList Profiles;
    for (const QString &Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile CommandLine(QStringLiteral("/proc/") + Pid + QStringLiteral("/cmdline"));
        if (!CommandLine.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &Argument : CommandLine.readAll().split('\0'))
            if (Argument.startsWith(Option))
                Profiles << QString::fromUtf8(Argument.mid(Option.size()));
    }
    return Profiles;
}

// The lock file and temporary files an office killed while it stored a file left
// beside it: its lock names its profile, its temporary files are as new as the store.
void RemoveStoreLitter(const QString &Profile)
{
    QFile Record(StoreRecordOf(Profile));
    if (!Record.open(QIODevice::ReadOnly))
        return;
    const QString Target = QString::fromUtf8(Record.readAll());
    const QDateTime Started = QFileInfo(Record).lastModified().addSecs(-1);
    QFile Lock(LockFileOf(Target));
    if (Lock.open(QIODevice::ReadOnly) && QString::fromUtf8(Lock.read(4096)).contains(OfficeFileUrl(Profile))) {
        Lock.close();
        Lock.remove();
    }
    const QDir Folder = QFileInfo(Target).absoluteDir();
    for (const QFileInfo &Temporary : Folder.entryInfoList({QStringLiteral("lu*.tmp")}, QDir::Files | QDir::Hidden))
        if (Temporary.lastModified() >= Started && Temporary.ownerId() == ::getuid())
            QFile::remove(Temporary.absoluteFilePath());
}

// Removes the profiles in Folder of offices that no longer run and whose program
// has ended, with the litter of a store they were killed in.
void RemoveDeadProfiles(const QString &Folder)
{
    const QStringList Running = RunningProfiles();
    const QFileInfoList Profiles =
        QDir(Folder).entryInfoList({QStringLiteral("office-??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &Entry : Profiles) {
        const QString Profile = Entry.absoluteFilePath();
        if (Entry.isSymLink() || Running.contains(OfficeFileUrl(Profile)))
            continue;
        QFile Owner(OwnerRecordOf(Profile));
        if (Owner.open(QIODevice::ReadOnly) && ProcessRuns(Owner.readAll().trimmed().toLongLong()))
            continue;
        RemoveStoreLitter(Profile);
        QDir(Profile).removeRecursively();
    }
}
} // namespace

// ---------------------------------------------------------------------------
// TLibreOffice

struct TLibreOffice::TState {
    QString Folder;
    QString Pipe;
    std::unique_ptr<QTemporaryDir> Profile;
    QProcess Process;
    qint64 StartMs = 0;
    Reference<uno::XComponentContext> Remote;
    Reference<frame::XDesktop2> Desktop;

    void Launch()
    {
        Process.setProgram(Folder + QStringLiteral("/soffice.bin"));
        Process.setArguments({QStringLiteral("-env:UserInstallation=") + OfficeFileUrl(Profile->path()),
                              QStringLiteral("--accept=pipe,name=") + Pipe + QStringLiteral(";urp;StarOffice.ComponentContext"),
                              QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                              QStringLiteral("--nologo"), QStringLiteral("--nodefault")});
        Process.setStandardOutputFile(QProcess::nullDevice());
        Process.setStandardErrorFile(QProcess::nullDevice());
        // The office ends with the program, also when the program is killed or crashes
        // (the office is started from the GUI thread, which lives as long as the program).
        const pid_t Program = ::getpid();
        Process.setChildProcessModifier([Program] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != Program)
                ::_exit(1);
        });
        Process.start();
        if (!Process.waitForStarted())
            throw Exception(Process.errorString());
    }

    // Asks the office to end, then ends the process itself when it does not.
    void End() noexcept
    {
        try {
            if (Desktop.is() && Process.state() != QProcess::NotRunning)
                Desktop->terminate();
        } catch (...) {
        }
        Desktop.clear();
        Remote.clear();
        if (Process.state() == QProcess::NotRunning)
            return;
        if (!Process.waitForFinished(20000)) {
            Process.terminate();
            if (!Process.waitForFinished(5000)) {
                Process.kill();
                Process.waitForFinished(5000);
            }
        }
    }
};

TLibreOffice::TLibreOffice(int TimeoutMs) : F(std::make_unique<TState>())
{
    // The bridge writes to the office's pipe: an office that dies while a call is on
    // its way must fail that call (which the import or export reports), not end this
    // program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    F->Folder = ProgramFolder();
    if (!QFileInfo(F->Folder + QStringLiteral("/soffice.bin")).isExecutable())
        throw Exception(QStringLiteral("LibreOffice Is Not Installed (soffice Not Found)"));
    QString Base = SysInfo.TempFolder;
    // Only the program's own temporary folder is swept; the shared one holds others' folders.
    if (Base.isEmpty() || !QFileInfo(Base).isDir())
        Base = QDir::tempPath() + QLatin1Char('/');
    else
        RemoveDeadProfiles(Base);
    F->Profile = std::make_unique<QTemporaryDir>(Base + QStringLiteral("office-XXXXXX"));
    if (!F->Profile->isValid())
        throw Exception(F->Profile->errorString());
    if (QFile Owner(OwnerRecordOf(F->Profile->path())); Owner.open(QIODevice::WriteOnly))
        Owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    F->Pipe = QStringLiteral("quovadrel-%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));

    const Reference<uno::XComponentContext> Local = LocalContext(F->Folder);
    const Reference<bridge::XUnoUrlResolver> Resolver = Uno([&] { return bridge::UnoUrlResolver::create(Local); });
    const OUString Url = ToOU(QStringLiteral("uno:pipe,name=") + F->Pipe + QStringLiteral(";urp;StarOffice.ComponentContext"));

    QElapsedTimer Clock;
    Clock.start();
    int Restarts = 0;
    try {
        F->Launch();
        for (;;) {
            try {
                F->Remote.set(Resolver->resolve(Url), UNO_QUERY_THROW);
                break;
            } catch (const uno::Exception &) {
            }
            if (F->Process.waitForFinished(100)) {
                if (F->Process.exitStatus() == QProcess::NormalExit && F->Process.exitCode() == RestartExitCode
                    && Restarts++ < 2) {
                    F->Launch();
                    continue;
                }
                throw Exception(QStringLiteral("LibreOffice Ended During Start-Up (Exit Code %1)").arg(F->Process.exitCode()));
            }
            if (Clock.elapsed() > TimeoutMs)
                throw Exception(QStringLiteral("LibreOffice Did Not Answer Within %1 Seconds").arg(TimeoutMs / 1000));
        }
        F->Desktop = Uno([&] { return frame::Desktop::create(F->Remote); });
    } catch (...) {
        F->End();
        throw;
    }
    F->StartMs = Clock.elapsed();
}

TLibreOffice::~TLibreOffice()
{
    F->End();
}

qint64 TLibreOffice::Pid() const
{
    return F->Process.processId();
}

qint64 TLibreOffice::StartMs() const
{
    return F->StartMs;
}

bool TLibreOffice::Alive()
{
    if (F->Process.state() == QProcess::NotRunning || F->Process.waitForFinished(0) || !F->Desktop.is())
        return false;
    try {
        F->Desktop->getCurrentComponent();
        return true;
    } catch (...) {
        return false;
    }
}

namespace {
Reference<lang::XComponent> NewDocument(const Reference<frame::XDesktop2> &Desktop, const QString &Url)
{
    return Uno([&] {
        Reference<lang::XComponent> Doc =
            Desktop->loadComponentFromURL(ToOU(Url), "_blank", 0, Properties({Property("Hidden", uno::Any(true))}));
        if (!Doc.is())
            throw Exception(QStringLiteral("The document could not be created."));
        return Doc;
    });
}

Reference<lang::XComponent> LoadUserFile(const Reference<frame::XDesktop2> &Desktop, const QString &FileName)
{
    if (!QFileInfo(FileName).isFile())
        throw Exception(QStringLiteral("The file does not exist."));
    const rtl::Reference<TLoadQuestions> Questions(new TLoadQuestions);
    return LoadAnswering(Questions, [&] {
        return Uno([&] {
            return Desktop->loadComponentFromURL(ToOU(OfficeFileUrl(FileName)), "_blank", 0, UserFileProperties(Questions));
        });
    });
}
} // namespace

std::unique_ptr<IOfficeSpreadsheet> TLibreOffice::NewSpreadsheet()
{
    return std::make_unique<TCalcDocument>(NewDocument(F->Desktop, QStringLiteral("private:factory/scalc")),
                                           F->Profile->path());
}

namespace {
Reference<frame::XLoadable> NewWriterModel(const Reference<uno::XComponentContext> &Context)
{
    return Reference<frame::XLoadable>(
        Context->getServiceManager()->createInstanceWithContext("com.sun.star.text.TextDocument", Context), UNO_QUERY_THROW);
}

// The filter of a DocumentService document that reads the file, as the office's
// type detection finds it; "" when the file is something else or unknown.
OUString ImportFilter(const Reference<uno::XComponentContext> &Context, uno::Sequence<beans::PropertyValue> &Descriptor,
                      const char *DocumentService, QString *MediaType = nullptr)
{
    Reference<document::XTypeDetection> Detection(
        Context->getServiceManager()->createInstanceWithContext("com.sun.star.document.TypeDetection", Context),
        UNO_QUERY_THROW);
    const OUString Type = Detection->queryTypeByDescriptor(Descriptor, true);
    OUString Filter;
    for (const beans::PropertyValue &P : std::as_const(Descriptor))
        if (P.Name == "FilterName")
            P.Value >>= Filter;
    if (!Type.isEmpty()) {
        uno::Sequence<beans::PropertyValue> TypeProperties;
        Reference<container::XNameAccess>(Detection, UNO_QUERY_THROW)->getByName(Type) >>= TypeProperties;
        for (const beans::PropertyValue &P : std::as_const(TypeProperties)) {
            OUString Value;
            if (P.Name == "PreferredFilter" && Filter.isEmpty())
                P.Value >>= Filter;
            else if (P.Name == "MediaType" && MediaType && (P.Value >>= Value))
                *MediaType = ToQ(Value);
        }
    }
    if (Filter.isEmpty())
        return Filter;
    uno::Sequence<beans::PropertyValue> FilterProperties;
    Reference<container::XNameAccess>(
        Context->getServiceManager()->createInstanceWithContext("com.sun.star.document.FilterFactory", Context),
        UNO_QUERY_THROW)
            ->getByName(Filter) >>= FilterProperties;
    for (const beans::PropertyValue &P : std::as_const(FilterProperties))
        if (P.Name == "DocumentService" && P.Value == uno::Any(OUString::createFromAscii(DocumentService)))
            return Filter;
    return OUString();
}
} // namespace

namespace {
void AddProperty(uno::Sequence<beans::PropertyValue> &Descriptor, const char *Name, const uno::Any &Value)
{
    Descriptor.realloc(Descriptor.getLength() + 1);
    Descriptor.getArray()[Descriptor.getLength() - 1] = Property(Name, Value);
}

// The load descriptor of an existing user file, its URL included.
uno::Sequence<beans::PropertyValue> ExistingFileDescriptor(const QString &FileName,
                                                           const rtl::Reference<TLoadQuestions> &Questions)
{
    if (!QFileInfo(FileName).isFile())
        throw Exception(QStringLiteral("The file does not exist."));
    uno::Sequence<beans::PropertyValue> Descriptor = UserFileProperties(Questions);
    AddProperty(Descriptor, "URL", uno::Any(ToOU(OfficeFileUrl(FileName))));
    return Descriptor;
}
} // namespace

std::unique_ptr<IOfficeSpreadsheet> TLibreOffice::OpenSpreadsheet(const QString &FileName)
{
    const rtl::Reference<TLoadQuestions> Questions(new TLoadQuestions);
    uno::Sequence<beans::PropertyValue> Descriptor = ExistingFileDescriptor(FileName, Questions);
    QString MediaType;
    const OUString Filter =
        Uno([&] { return ImportFilter(F->Remote, Descriptor, "com.sun.star.sheet.SpreadsheetDocument", &MediaType); });
    // The office reads any text (and so any bytes) as a sheet of comma-separated
    // values, and a web page as a sheet of its tables: neither is a workbook.
    if (Filter.isEmpty() || MediaType.startsWith(QStringLiteral("text/")))
        throw Exception(QStringLiteral("The file is not a spreadsheet."));
    return std::make_unique<TCalcDocument>(LoadAnswering(Questions, [&] {
        return Uno([&] {
            AddProperty(Descriptor, "FilterName", uno::Any(Filter));
            return F->Desktop->loadComponentFromURL(ToOU(OfficeFileUrl(FileName)), "_blank", 0, Descriptor);
        });
    }), F->Profile->path());
}

std::unique_ptr<IOfficeTextDocument> TLibreOffice::OpenTextDocument(const QString &FileName)
{
    const rtl::Reference<TLoadQuestions> Questions(new TLoadQuestions);
    uno::Sequence<beans::PropertyValue> Descriptor = ExistingFileDescriptor(FileName, Questions);
    const OUString Filter = Uno([&] { return ImportFilter(F->Remote, Descriptor, "com.sun.star.text.TextDocument"); });
    // Anything else (a web page, a spreadsheet) opens as the office would open it.
    if (Filter.isEmpty())
        return std::make_unique<TWriterDocument>(LoadUserFile(F->Desktop, FileName), Reference<frame::XDesktop2>(),
                                                 F->Profile->path());
    return std::make_unique<TWriterDocument>(LoadAnswering(Questions, [&] {
        return Uno([&] {
            AddProperty(Descriptor, "FilterName", uno::Any(Filter));
            const Reference<frame::XLoadable> Model = NewWriterModel(F->Remote);
            Reference<lang::XComponent> Doc(Model, UNO_QUERY_THROW);
            try {
                Model->load(Descriptor);
            } catch (...) {
                CloseDocument(Doc);
                throw;
            }
            return Doc;
        });
    }), F->Desktop, F->Profile->path());
}

std::unique_ptr<IOfficeTextDocument> TLibreOffice::NewTextDocument()
{
    return std::make_unique<TWriterDocument>(Uno([&] {
        const Reference<frame::XLoadable> Model = NewWriterModel(F->Remote);
        Model->initNew();
        return Reference<lang::XComponent>(Model, UNO_QUERY_THROW);
    }), F->Desktop, F->Profile->path());
}
