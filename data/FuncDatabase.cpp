#include "Func.h"
#include "db/DbTransaction.h"
#include "Global.h"
#include "TableClasses.h"
#include "db/DbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

namespace {

// Releases the connection without the close steps (no recent-list entry).
void DropConnection()
{
    CurrentDatabaseName.clear();
    DatabaseConnection.reset();
}

QString OpenFailure(const QString &FileName, const QString &Msg)
{
    return QStringLiteral("Problem Opening Database '") + FileName + QStringLiteral("'.\r") + Msg;
}

} // namespace

void OpenDatabase(const QString &FileName, bool Creating)
{
    const QFileInfo Info(FileName);
    RememberSetting([&] { WriteLastDatabasePath(QDir::cleanPath(Info.absolutePath())); });
    CurrentDatabaseName.clear();
    DatabaseConnection = std::make_unique<TDbConnection>();
    try {
        if (IsSQLiteDatabase(FileName))
            DatabaseConnection->OpenSQLite(FileName, Creating);
        else
            DatabaseConnection->OpenODBC(FileName, ReadAccessOdbcDriver(), ReadVersion1DatabasePassword());
    } catch (const Exception &E) {
        DatabaseConnection.reset();
        throw EDatabaseError(OpenFailure(FileName, E.Message()));
    }
    CurrentDatabaseName = FileName;
    if (Creating)
        return;
    // A file that opens but holds no readable settings is not one of our databases:
    // release it again, so that the caller never sees a half-open database.
    try {
        MakeTable<TConfigTable>()->ReadConfig();
        MakeTable<TSortConfTable>()->LoadSortConf();
    } catch (const Exception &E) {
        DropConnection();
        throw EDatabaseError(OpenFailure(FileName, E.Message()));
    }
}

void CreateDatabase(const QString &FileName)
{
    if (!IsSQLiteDatabase(FileName)) {
        const QString Template = ProgramFolder() + QStringLiteral("EmptyDb.qvdl_empty");
        if (!QFileInfo::exists(Template))
            throw Exception(QStringLiteral("Empty database '") + Template + QStringLiteral("' not found"));
        if (QFileInfo::exists(FileName))
            QFile::remove(FileName);
        QFile::copy(Template, FileName);
        if (!QFileInfo::exists(FileName))
            throw Exception(QStringLiteral("New database '") + FileName
                            + QStringLiteral("' not found.  Make sure you have rights to the destination folder"));
    }
    try {
        OpenDatabase(FileName, true);
        // One transaction: written to disk once, and not at all when a step fails
        // (closing the connection rolls it back).
        TDbTransaction T(DatabaseConnection->DdlInTransactions() ? DatabaseConnection.get() : nullptr);
        auto Glos = MakeTable<TGlosTable>();
        auto Sort = MakeTable<TSortConfTable>();
        auto Fonts = MakeTable<TFontStylesTable>();
        auto Config = MakeTable<TConfigTable>();
        Glos->CreateTable();
        Sort->CreateTable();
        Sort->InsertDefaults();
        Config->CreateTable();
        T.Commit();
        CloseDatabase();
    } catch (const Exception &E) {
        // The caller expects no open database after a failed create.
        DropConnection();
        throw Exception(QStringLiteral("Error Creating New Database.\r") + E.Message());
    }
}

void CloseDatabase()
{
    if (CurrentDatabaseName.isEmpty()) {
        DatabaseConnection.reset();
        return;
    }
    const QString Name = CurrentDatabaseName;
    CurrentDatabaseName.clear();
    DatabaseConnection.reset();
    try {
        AddRecentDatabase(Name);
    } catch (...) {
        // Closing never fails; a settings store that cannot be written loses only the list entry.
    }
}
