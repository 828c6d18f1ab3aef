#include "Database.h"
#include "Func.h"
#include "Global.h"
#include "TableClasses.h"
#include "db/DbTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

namespace {

// Why FileName could not be opened, behind the command's own words; a damage error stays one.
EDatabaseError OpenFailure(const QString &FileName, const Exception &Why)
{
    const auto *Failed = dynamic_cast<const EDatabaseError *>(&Why);
    return EDatabaseError(QStringLiteral("Problem Opening Database '") + FileName + QStringLiteral("'.\r")
                              + Why.Message(),
                          Failed && Failed->Damage());
}

QString Version1Template()
{
    return ProgramFolder() + QStringLiteral("EmptyDb.qvdl_empty");
}

// One name for one file, however the run spelt it; a missing file by its name in its
// folder's own name.
QString DamageKey(const QString &FileName)
{
    const QFileInfo Info(FileName);
    QString Canonical = Info.canonicalFilePath();
    if (Canonical.isEmpty()) {
        const QString Folder = QFileInfo(Info.absolutePath()).canonicalFilePath();
        Canonical = Folder.isEmpty() ? QString() : QDir(Folder).filePath(Info.fileName());
    }
    return Canonical.isEmpty() ? Info.absoluteFilePath() : Canonical;
}

} // namespace

TDatabase::TDatabase() = default;

TDatabase::~TDatabase()
{
    // The connection ends without the close steps: the owner has closed the database.
    Connection.reset();
}

void TDatabase::DropConnection()
{
    KeepDamageMet(FileName);
    FileName.clear();
    Connection.reset();
    Dialect = TSchemaDialect::Of(false);
}

void TDatabase::Reset()
{
    DropConnection();
    SortRules.clear();
    Config = TConfigRec();
    FDamageMet.clear();
}

void TDatabase::KeepDamageMet(const QString &Name)
{
    if (Connection && Connection->DamageMet() && !Name.isEmpty())
        FDamageMet.insert(DamageKey(Name));
}

bool TDatabase::DamageMetIn(const QString &Name) const
{
    if (Name.isEmpty())
        return false;
    const QString Key = DamageKey(Name);
    return FDamageMet.contains(Key)
           || (Connection && Connection->DamageMet() && !FileName.isEmpty() && DamageKey(FileName) == Key);
}

void TDatabase::ForgetDamage(const QString &Name)
{
    FDamageMet.remove(DamageKey(Name));
}

void TDatabase::DamageGoesWithCopy(const QString &Source, const QString &Copy)
{
    if (DamageMetIn(Source))
        FDamageMet.insert(DamageKey(Copy));
    else
        ForgetDamage(Copy);
}

void TDatabase::NotifyDeleted(qint64 GlosNum)
{
    ++FDeletions[GlosNum];
    emit GlossaryDeleted(GlosNum);
}

void TDatabase::Open(const QString &Name, bool Creating)
{
    const QFileInfo Info(Name);
    RememberSetting([&] { WriteLastDatabasePath(QDir::cleanPath(Info.absolutePath())); });
    DropConnection();
    Connection = std::make_unique<TDbConnection>();
    try {
        if (IsSQLiteDatabase(Name))
            Connection->OpenSQLite(Name, Creating);
        else
            Connection->OpenODBC(Name, ReadAccessOdbcDriver(), ReadVersion1DatabasePassword());
    } catch (const Exception &E) {
        KeepDamageMet(Name);
        Connection.reset();
        throw OpenFailure(Name, E);
    }
    FileName = Name;
    Dialect = TSchemaDialect::Of(Connection->Dialect() == TDbConnection::dlSQLite);
    if (Creating)
        return;
    // A file that opens but holds no readable settings is not one of our databases:
    // release it again, so that the caller never sees a half-open database.
    try {
        MakeTable<TConfigTable>(*this)->RunUpdateStructure();
        MakeTable<TConfigTable>(*this)->ReadConfig();
        MakeTable<TSortConfTable>(*this)->LoadSortConf();
    } catch (const Exception &E) {
        DropConnection();
        throw OpenFailure(Name, E);
    }
    UpgradeStructure();
}

void TDatabase::UpgradeStructure()
{
    MakeTable<TGlosTable>(*this)->RunUpdateStructure();
    MakeTable<TFontStylesTable>(*this)->RunUpdateStructure();
    MakeTable<TConfigTable>(*this)->RunUpdateStructure();
}

bool TDatabase::CanCreateVersion1()
{
    return QFileInfo::exists(Version1Template()) && QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"));
}

void TDatabase::Create(const QString &Name)
{
    if (!IsSQLiteDatabase(Name)) {
        const QString Template = Version1Template();
        if (!QFileInfo::exists(Template))
            throw Exception(QStringLiteral("Empty database '") + Template + QStringLiteral("' not found"));
        if (QFileInfo::exists(Name))
            QFile::remove(Name);
        QFile::copy(Template, Name);
        if (!QFileInfo::exists(Name))
            throw Exception(QStringLiteral("New database '") + Name
                            + QStringLiteral("' not found.  Make sure you have rights to the destination folder"));
    }
    try {
        Open(Name, true);
        // One transaction: written to disk once, and not at all when a step fails
        // (closing the connection rolls it back).
        TDbTransaction T(Connection->DdlInTransactions() ? Connection.get() : nullptr);
        auto Glos = MakeTable<TGlosTable>(*this);
        auto Sort = MakeTable<TSortConfTable>(*this);
        auto Fonts = MakeTable<TFontStylesTable>(*this);
        auto Settings = MakeTable<TConfigTable>(*this);
        // FONTSTYLES, with its rows, comes first (as its upgrade makes it in an older database).
        Fonts->RunUpdateStructure();
        Glos->CreateTable();
        Sort->CreateTable();
        Sort->InsertDefaults();
        Settings->CreateTable();
        T.Commit();
        Close();
    } catch (const Exception &E) {
        // The caller expects no open database after a failed create.
        DropConnection();
        throw Exception(QStringLiteral("Error Creating New Database.\r") + E.Message());
    }
}

void TDatabase::Close()
{
    if (FileName.isEmpty()) {
        DropConnection();
        return;
    }
    const QString Name = FileName;
    DropConnection();
    try {
        AddRecentDatabase(Name);
    } catch (...) {
        // Closing never fails; a settings store that cannot be written loses only the list entry.
    }
}
