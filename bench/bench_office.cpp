// Spreadsheets and word-processor documents through the private LibreOffice:
// a 10,000-row, 4-language glossary exported to .xls and .doc and imported back,
// beside LibreOffice's own command-line conversion of the same data
// (soffice --headless --convert-to, warm profile) measured in the same run.
// Each case is timed twice against the same conversion: in an office that is
// already up (kept running, as with "Running On A Mac"), and with the default
// setting, where the import or export starts its private office (a new profile)
// and shuts it afterwards, as soffice pays for its own start. The target of both
// is 1.5 times soffice.
// Each figure is the median of three runs (--runs); --keep copies the exported
// files into a folder.
// Besides the table, two lines per case for scripts:
//   office <case> <ours ms, office up> <soffice ms>
//   office-cold <case> <ours ms, with the office's start and shutdown> <soffice ms>
// Run: qv_bench_office [--rows N] [--runs N] [--keep FOLDER]

#include "data/Func.h"
#include "data/Global.h"
#include "data/ZRXInfo.h"
#include "data/db/DbConnection.h"
#include "transfer/office/OfficeClasses.h"
#include "transfer/office/LibreOffice.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <signal.h>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
using Bench::Time;

const QStringList Languages{QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Ελληνικά"),
                            QStringLiteral("中文")};

QString Cell(int Row, int Col)
{
    static const QString Stems[] = {QStringLiteral("word"), QStringLiteral("слово"), QStringLiteral("λέξη"),
                                    QStringLiteral("词")};
    return Stems[Col] + QLatin1Char(' ') + QString::number(Row);
}

int MakeGlossary(TDatabase &Database, int Rows)
{
    const int GlosNum = Bench::AddGlossary(Database, QStringLiteral("Bench"), Languages);
    Database.Connection->StartTransaction();
    QSqlQuery Q(Database.Connection->Database());
    Q.prepare(QStringLiteral("insert into EXP%1 (cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, cExp4, cSort4) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?)").arg(GlosNum));
    for (int R = 0; R < Rows; ++R) {
        for (int C = 0; C < 4; ++C) {
            Q.addBindValue(Cell(R, C));
            Q.addBindValue(Cell(R, C).toUpper());
        }
        if (!Q.exec())
            throw Exception(QStringLiteral("insert failed"));
    }
    Database.Connection->Commit();
    return GlosNum;
}

int GlossaryCount(const TDatabase &Database)
{
    QSqlQuery Q(Database.Connection->Database());
    if (!Q.exec(QStringLiteral("select count(*) from GLOS")) || !Q.next())
        throw Exception(QStringLiteral("count failed"));
    return Q.value(0).toInt();
}

// soffice --convert-to with its own warm profile; the time of the whole command.
// The process is ended by its id when it does not finish.
double Convert(const QString &Profile, const QString &Format, const QString &File, const QString &OutDir)
{
    return Time([&] {
        QProcess Soffice;
        Soffice.setProcessChannelMode(QProcess::MergedChannels);
        Soffice.setStandardOutputFile(QProcess::nullDevice());
        Soffice.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + OfficeFileUrl(Profile),
                                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), Format,
                                                  QStringLiteral("--outdir"), OutDir, File});
        if (!Soffice.waitForFinished(30 * 60 * 1000)) {
            if (const qint64 Pid = Soffice.processId(); Pid > 0)
                ::kill(pid_t(Pid), SIGKILL);
            Soffice.waitForFinished(5000);
            throw Exception(QStringLiteral("soffice --convert-to %1 did not finish").arg(Format));
        }
        if (Soffice.exitCode() != 0)
            throw Exception(QStringLiteral("soffice --convert-to %1 failed").arg(Format));
    });
}

void WriteText(const QString &File, const QString &Text)
{
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text.toUtf8()) < 0)
        throw Exception(QStringLiteral("cannot write ") + File);
}

// The median of Runs timings of Body (each run told its number from 0).
double MedianOf(int Runs, const std::function<void(int)> &Body)
{
    std::vector<double> Times;
    for (int I = 0; I < Runs; ++I)
        Times.push_back(Time([&] { Body(I); }));
    return Bench::Median(Times);
}

constexpr double TargetRatio = 1.5;

struct TCase {
    const char *Name;
    const char *Title;
    double Ours;     // in an office already up
    double OursCold; // starting the private office and shutting it, as the default setting does
    double Soffice;
};

void ReportLine(const char *Title, double Ours, double Soffice)
{
    const double Ratio = Ours / Soffice;
    std::printf("%-40s %10.0f ms %10.0f ms %8.2f %7.2f  %s\n", Title, Ours, Soffice, Ratio, TargetRatio,
                Ratio <= TargetRatio ? "ok" : "missed");
}

void Report(const TCase &C)
{
    ReportLine(C.Title, C.Ours, C.Soffice);
    ReportLine("  with our office's start and shutdown", C.OursCold, C.Soffice);
}

// A fresh folder Base/<Name><Run>.
QString RunFolder(const QString &Base, const QString &Name, int Run)
{
    const QString Folder = Base + QLatin1Char('/') + Name + QString::number(Run);
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder);
    return Folder;
}

// Copies the files of Folder into Keep (when one is given).
void KeepFiles(const QString &Folder, const QString &Keep, const QString &Prefix)
{
    if (Keep.isEmpty())
        return;
    QDir().mkpath(Keep);
    for (const QFileInfo &F : QDir(Folder).entryInfoList(QDir::Files)) {
        QFile::remove(Keep + QLatin1Char('/') + Prefix + F.fileName());
        QFile::copy(F.absoluteFilePath(), Keep + QLatin1Char('/') + Prefix + F.fileName());
    }
}

template <class TExporter> void ExportTo(TDatabase &Database, const QString &Target, const QStringList &Glossary)
{
    TExporter Exporter(Database, Target);
    Exporter.Export(Glossary, {});
    Exporter.Finish();
}

template <class TImporter> void ImportFrom(TDatabase &Database, const QString &Source)
{
    TImporter Importer(Database, Source);
    QStringList Names;
    Importer.ListGlossaries(Names);
    Importer.Import(Names, -1, {});
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir Home;
    for (const char *Var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(Var, Home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Home.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Home.path());
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int Rows = 10000;
    int Runs = 3;
    QString Keep;
    QStringList Only;
    const QStringList Args = App.arguments();
    for (int I = 1; I < Args.size(); ++I) {
        if (Args[I] == QLatin1String("--rows") && I + 1 < Args.size())
            Rows = std::max(1, Args[++I].toInt());
        else if (Args[I] == QLatin1String("--runs") && I + 1 < Args.size())
            Runs = std::max(1, Args[++I].toInt());
        else if (Args[I] == QLatin1String("--keep") && I + 1 < Args.size())
            Keep = QFileInfo(Args[++I]).absoluteFilePath();
        else if (Args[I] == QLatin1String("--case") && I + 1 < Args.size())
            Only << Args[++I];
        else {
            std::fprintf(stderr, "usage: qv_bench_office [--rows N] [--runs N] [--keep FOLDER] [--case NAME]...\n");
            return 2;
        }
    }

    TDatabase Database;
    try {
        InitSysInfo();
        const QString Dir = Home.path();
        const QString Out = Dir + QStringLiteral("/ours");
        const QString Raw = Dir + QStringLiteral("/raw");
        QDir().mkpath(Out);
        QDir().mkpath(Raw);
        Database.Create(Dir + QStringLiteral("/bench.qvdl2"));
        Database.Open(Dir + QStringLiteral("/bench.qvdl2"));
        const QStringList Glossary{QString::number(MakeGlossary(Database, Rows))};
        // Kept running between imports and exports; the cold runs switch to the default.
        Database.Config.RunningOnAMac = true;

        // The same table as CSV and as an HTML table for the baselines.
        QString Csv = Languages.join(QLatin1Char(',')) + QLatin1Char('\n');
        QString Html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table><tr><td>")
                       + Languages.join(QStringLiteral("</td><td>")) + QStringLiteral("</td></tr>\n");
        for (int R = 0; R < Rows; ++R) {
            QStringList Cells;
            for (int C = 0; C < 4; ++C)
                Cells << Cell(R, C);
            Csv += Cells.join(QLatin1Char(',')) + QLatin1Char('\n');
            Html += QStringLiteral("<tr><td>") + Cells.join(QStringLiteral("</td><td>")) + QStringLiteral("</td></tr>\n");
        }
        Html += QStringLiteral("</table></body></html>\n");
        WriteText(Raw + QStringLiteral("/Bench.csv"), Csv);
        WriteText(Raw + QStringLiteral("/Bench.html"), Html);
        Bench::SyncDatabase(Database);
        Bench::SyncFile(Raw + QStringLiteral("/Bench.csv"));
        Bench::SyncFile(Raw + QStringLiteral("/Bench.html"));
        const QString Profile = Dir + QStringLiteral("/raw-profile");
        WriteText(Raw + QStringLiteral("/warm.csv"), QStringLiteral("a\n"));
        Convert(Profile, QStringLiteral("xls"), Raw + QStringLiteral("/warm.csv"), Raw);

        std::printf("office benchmark, %d rows x 4 languages, medians of %d\n", Rows, Runs);
        const double Start = Time([] { AcquireOffice(); });
        std::printf("private office start-up: %.0f ms (cold profile)\n\n", Start);
        std::printf("%-40s %13s %13s %8s %7s\n", "", "ours", "soffice", "ratio", "target");

        std::vector<TCase> Cases;
        const auto Wanted = [&](const char *Name) { return Only.isEmpty() || Only.contains(QLatin1String(Name)); };
        auto Add = [&](const TCase &C) {
            Report(C);
            Cases.push_back(C);
        };
        // The median of Runs runs of Body with the default setting: each run starts
        // the private office and shuts it, as soffice --convert-to starts its own. The
        // office is up again afterwards (outside the timing) for the next case.
        const auto MedianCold = [&](const std::function<void(int)> &Body) {
            ShutdownOffice();
            Database.Config.RunningOnAMac = false;
            const double Ms = MedianOf(Runs, Body);
            Database.Config.RunningOnAMac = true;
            AcquireOffice();
            return Ms;
        };
        int Imports = 0;
        const QString Xls = Out + QStringLiteral("/Bench.xls");
        if (Wanted("xls-export")) {
            const auto Export = [&](int) { ExportTo<TExportOOCalc>(Database, Xls, Glossary); };
            Add({"xls-export", "export .xls / CSV->xls", MedianOf(Runs, Export), MedianCold(Export),
                 MedianOf(Runs, [&](int) {
                     Convert(Profile, QStringLiteral("xls:MS Excel 97"), Raw + QStringLiteral("/Bench.csv"), Raw);
                 })});
            KeepFiles(Out, Keep, QStringLiteral("calc-"));
        }
        if (Wanted("xls-import")) {
            if (!QFileInfo::exists(Xls))
                ExportTo<TExportOOCalc>(Database, Xls, Glossary);
            if (!QFileInfo::exists(Raw + QStringLiteral("/Bench.xls")))
                Convert(Profile, QStringLiteral("xls:MS Excel 97"), Raw + QStringLiteral("/Bench.csv"), Raw);
            Imports += 2 * Runs;
            const auto Import = [&](int) { ImportFrom<TImportOOCalc>(Database, Xls); };
            Add({"xls-import", "import .xls / xls->CSV", MedianOf(Runs, Import), MedianCold(Import),
                 MedianOf(Runs, [&](int I) {
                     Convert(Profile, QStringLiteral("csv"), Raw + QStringLiteral("/Bench.xls"), RunFolder(Dir, QStringLiteral("csv"), I));
                 })});
        }
        double HtmlToDoc = 0;
        const auto HtmlToDocMs = [&] {
            if (HtmlToDoc == 0)
                HtmlToDoc = MedianOf(Runs, [&](int) {
                    Convert(Profile, QStringLiteral("doc:MS Word 97"), Raw + QStringLiteral("/Bench.html"), Raw);
                });
            return HtmlToDoc;
        };
        if (Wanted("doc-export")) {
            QString WordFolder;
            const auto Export = [&](int I) {
                WordFolder = RunFolder(Dir, QStringLiteral("word"), I);
                ExportTo<TExportWord>(Database, WordFolder, Glossary);
            };
            const double Ours = MedianOf(Runs, Export);
            Add({"doc-export", "export .doc, Word layout / HTML->doc", Ours, MedianCold(Export), HtmlToDocMs()});
            KeepFiles(WordFolder, Keep, QStringLiteral("word-"));
        }
        QString WriterFolder;
        if (Wanted("doc-export-writer")) {
            const auto Export = [&](int I) {
                WriterFolder = RunFolder(Dir, QStringLiteral("writer"), I);
                ExportTo<TExportOOWriter>(Database, WriterFolder, Glossary);
            };
            const double Ours = MedianOf(Runs, Export);
            Add({"doc-export-writer", "export .doc, Writer layout / HTML->doc", Ours, MedianCold(Export),
                 HtmlToDocMs()});
            KeepFiles(WriterFolder, Keep, QStringLiteral("writer-"));
        }
        // The import of a document beside soffice reading the same document (to HTML).
        if (Wanted("doc-import") && !WriterFolder.isEmpty()) {
            HtmlToDocMs();
            Imports += 2 * Runs;
            const auto Import = [&](int) { ImportFrom<TImportOOWriter>(Database, WriterFolder); };
            Add({"doc-import", "import .doc / doc->HTML", MedianOf(Runs, Import), MedianCold(Import),
                 MedianOf(Runs, [&](int I) {
                     Convert(Profile, QStringLiteral("html"), Raw + QStringLiteral("/Bench.doc"),
                             RunFolder(Dir, QStringLiteral("html"), I));
                 })});
        }

        std::printf("\n");
        for (const TCase &C : Cases) {
            std::printf("office %s %.0f %.0f\n", C.Name, C.Ours, C.Soffice);
            std::printf("office-cold %s %.0f %.0f\n", C.Name, C.OursCold, C.Soffice);
        }
        const int Imported = GlossaryCount(Database);
        std::printf("\nglossaries after the imports: %d (expected %d)\n", Imported, 1 + Imports);
        ShutdownOffice();
        Database.Close();
        return Imported == 1 + Imports ? 0 : 1;
    } catch (const Exception &E) {
        ShutdownOffice();
        std::fprintf(stderr, "%s\n", qPrintable(E.Message()));
        return 1;
    }
}
