#pragma once
// What the benchmarks share: a private home for the settings that opening and
// closing databases writes, timing, and the program connection's own sqlite3
// handle for the raw baselines (the same library, file, pragmas and lock).

#include "data/Func.h"
#include "data/Global.h"
#include "data/db/DbConnection.h"
#include "data/db/DbTransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSqlDriver>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace Bench {

// Run before the application object exists.
inline void UsePrivateHome(const QString &Home, bool Offscreen)
{
    for (const char *Sub : {"config", "data", "cache"})
        QDir(Home).mkpath(QLatin1String(Sub));
    qputenv("HOME", Home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (Home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (Home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (Home + QStringLiteral("/cache")).toUtf8());
    if (Offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Home + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Home + QStringLiteral("/settings"));
}

// True when Args[I] is the option Name followed by a number: the number (at least
// Minimum) goes into Value and I moves past it.
inline bool IntOption(const QStringList &Args, int &I, const char *Name, int &Value, int Minimum = 0)
{
    if (Args[I] != QLatin1String(Name) || I + 1 >= Args.size())
        return false;
    Value = std::max(Minimum, Args[++I].toInt());
    return true;
}

// A database made by the program in Folder (replacing one of that name), then opened.
inline QString NewDatabase(const QString &Folder, const QString &Name)
{
    const QString File = QDir(Folder).filePath(Name);
    QFile::remove(File);
    CreateDatabase(File);
    OpenDatabase(File);
    return File;
}

// Runs Body; a failure is printed and makes the result 1.
inline int Reporting(const std::function<void()> &Body)
{
    try {
        Body();
        return 0;
    } catch (const Exception &E) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(E.Message()));
    } catch (const std::exception &E) {
        std::fprintf(stderr, "benchmark failed: %s\n", E.what());
    }
    return 1;
}

inline double Ms(const QElapsedTimer &T)
{
    return double(T.nsecsElapsed()) / 1e6;
}

inline double Median(std::vector<double> V)
{
    if (V.empty())
        return 0.0;
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

inline sqlite3 *Handle()
{
    const QVariant V = DatabaseConnection->Database().driver()->handle();
    if (!V.isValid() || qstrcmp(V.typeName(), "sqlite3*") != 0)
        throw std::runtime_error("no sqlite3 handle");
    return *static_cast<sqlite3 *const *>(V.constData());
}

inline void Check(int Rc)
{
    if (Rc != SQLITE_OK && Rc != SQLITE_ROW && Rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(Handle()));
}

inline void RawExec(const QString &Sql)
{
    Check(sqlite3_exec(Handle(), Sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

inline sqlite3_stmt *Prepare(const QString &Sql)
{
    sqlite3_stmt *S = nullptr;
    Check(sqlite3_prepare16_v2(Handle(), Sql.utf16(), int(Sql.size() * 2), &S, nullptr));
    return S;
}

} // namespace Bench
