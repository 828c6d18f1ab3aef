// Spreadsheets and word-processor documents through the private LibreOffice:
// a 10,000-row, 4-language glossary exported to .xls and .doc and imported back,
// beside LibreOffice's own command-line conversion of the same data
// (soffice --headless --convert-to, warm profile) measured in the same run.
// Run: qv_bench_office [--rows N]

#include "tests/common/TestData.h"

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

#include <cstdio>
#include <functional>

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

int MakeGlossary(int Rows)
{
    const int GlosNum = NewGlossary(QStringLiteral("Bench"), Languages);
    TheDatabase().Connection->StartTransaction();
    QSqlQuery Q(TheDatabase().Connection->Database());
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
    TheDatabase().Connection->Commit();
    return GlosNum;
}

// soffice --convert-to with its own warm profile; the time of the whole command.
double Convert(const QString &Profile, const QString &Format, const QString &File, const QString &OutDir)
{
    return Time([&] {
        QProcess Soffice;
        Soffice.setProcessChannelMode(QProcess::MergedChannels);
        Soffice.setStandardOutputFile(QProcess::nullDevice());
        Soffice.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=") + OfficeFileUrl(Profile),
                                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), Format,
                                                  QStringLiteral("--outdir"), OutDir, File});
        if (!Soffice.waitForFinished(-1) || Soffice.exitCode() != 0)
            throw Exception(QStringLiteral("soffice --convert-to %1 failed").arg(Format));
    });
}

void WriteText(const QString &File, const QString &Text)
{
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text.toUtf8()) < 0)
        throw Exception(QStringLiteral("cannot write ") + File);
}

void Report(const char *What, double Ours, double Baseline)
{
    std::printf("%-28s %10.0f ms %10.0f ms %8.2f\n", What, Ours, Baseline, Ours / Baseline);
}
// Exports Glossary to Target and imports it back, beside soffice converting the same
// data (RawData) to ExportFilter and its own result (Bench.<Extension> beside RawData)
// to ImportFilter into Out.
template <class TExporter, class TImporter>
void RoundTrip(const char *Extension, const QString &Target, const QStringList &Glossary, const QString &Profile,
               const QString &ExportFilter, const QString &RawData, const QString &ImportFilter, const QString &Out)
{
    const QString Raw = QFileInfo(RawData).path();
    const double Export = Time([&] {
        TExporter Exporter(Target);
        Exporter.Export(Glossary, {});
        Exporter.Finish();
    });
    Report(qPrintable(QStringLiteral("export .") + QLatin1String(Extension)), Export, Convert(Profile, ExportFilter, RawData, Raw));
    const double Import = Time([&] {
        TImporter Importer(Target);
        QStringList Names;
        Importer.ListGlossaries(Names);
        Importer.Import(Names, -1, {});
    });
    Report(qPrintable(QStringLiteral("import .") + QLatin1String(Extension)), Import,
           Convert(Profile, ImportFilter, Raw + QStringLiteral("/Bench.") + QLatin1String(Extension), Out));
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
    const QStringList Args = App.arguments();
    if (Args.size() == 3 && Args[1] == QLatin1String("--rows"))
        Rows = std::max(1, Args[2].toInt());
    else if (Args.size() != 1) {
        std::fprintf(stderr, "usage: qv_bench_office [--rows N]\n");
        return 2;
    }

    try {
        InitSysInfo();
        const QString Dir = Home.path();
        const QString Out = Dir + QStringLiteral("/ours");
        const QString Raw = Dir + QStringLiteral("/raw");
        QDir().mkpath(Out);
        QDir().mkpath(Raw);
        CreateDatabase(Dir + QStringLiteral("/bench.qvdl2"));
        OpenDatabase(Dir + QStringLiteral("/bench.qvdl2"));
        const QStringList Glossary{QString::number(MakeGlossary(Rows))};
        TheDatabase().Config.RunningOnAMac = true;

        // The same table as CSV and as an HTML table for the baseline.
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
        const QString Profile = Dir + QStringLiteral("/raw-profile");
        WriteText(Raw + QStringLiteral("/warm.csv"), QStringLiteral("a\n"));
        Convert(Profile, QStringLiteral("xls"), Raw + QStringLiteral("/warm.csv"), Raw);

        std::printf("office benchmark, %d rows x 4 languages\n", Rows);
        const double Start = Time([] { AcquireOffice(); });
        std::printf("private office start-up: %.0f ms (cold profile)\n\n", Start);
        std::printf("%-28s %13s %13s %8s\n", "", "ours", "soffice", "ratio");

        RoundTrip<TExportOOCalc, TImportOOCalc>("xls", Out + QStringLiteral("/Bench.xls"), Glossary, Profile,
                                                QStringLiteral("xls:MS Excel 97"), Raw + QStringLiteral("/Bench.csv"),
                                                QStringLiteral("csv"), Out);
        RoundTrip<TExportOOWriter, TImportOOWriter>("doc", Out, Glossary, Profile, QStringLiteral("doc:MS Word 97"),
                                                    Raw + QStringLiteral("/Bench.html"), QStringLiteral("html"), Out);
        const int Imported = Scalar(QStringLiteral("select count(*) from GLOS")).toInt();
        std::printf("\nglossaries after the imports: %d (expected 3)\n", Imported);
        ShutdownOffice();
        CloseDatabase();
        return Imported == 3 ? 0 : 1;
    } catch (const Exception &E) {
        ShutdownOffice();
        std::fprintf(stderr, "%s\n", qPrintable(E.Message()));
        return 1;
    }
}
