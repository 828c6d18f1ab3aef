#pragma once
// Glossary fixtures for the office import and export tests: glossaries are made
// through the table classes and read back as text lines, one glossary at a time.

#include "tests/common/TestData.h"

#include "data/ExpTable.h"
#include "data/Func.h"
#include "data/GlosTable.h"
#include "data/Global.h"
#include "data/db/DbConnection.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

// Marks a NULL expression in fixtures and dumps.
inline const QString NullMark = QStringLiteral("<NULL>");

inline void FreshDatabase(const QString &File)
{
    TestDb().Close();
    QFile::remove(File);
    TestDb().Create(File);
    TestDb().Open(File);
}

// A glossary with Languages in slots 1.. and Rows (NullMark for NULL).
inline int GlossaryWithRows(const QString &Name, const QStringList &Languages, const QList<QStringList> &Rows)
{
    const int GlosNum = NewGlossary(Name, Languages);
    auto Exp = MakeTable<TExpTable>(TestDb(), GlosNum);
    Exp->OpenAll();
    for (const QStringList &Row : Rows) {
        Exp->DataSet->Append();
        for (int C = 0; C < Row.size(); ++C)
            if (Row[C] != NullMark)
                Exp->SetValue(ExpFieldName(C + 1), Row[C]);
        Exp->DataSet->Post();
        // The table classes store a blank for NULL; older databases hold real NULLs.
        const int ExpNum = Exp->DataSet->FieldByName(QStringLiteral("iExpNum"))->AsInteger();
        for (int C = 0; C < Row.size(); ++C)
            if (Row[C] == NullMark)
                QSqlQuery(TestDb().Connection->Database())
                    .exec(QStringLiteral("update EXP%1 set cExp%2 = NULL where iExpNum = %3")
                              .arg(GlosNum)
                              .arg(C + 1)
                              .arg(ExpNum));
    }
    return GlosNum;
}

// Every glossary of the database: "name: lang|lang", then its rows "exp|exp"
// over the named slots (NULL shown as NullMark), in glossary and row order. An
// import stores each expression of a new glossary with a blank added.
inline QStringList DumpGlossaries()
{
    QStringList Lines;
    QSqlQuery Glos(TestDb().Connection->Database());
    Glos.exec(QStringLiteral("select * from GLOS order by iGlosNum"));
    while (Glos.next()) {
        QStringList Languages;
        QList<int> Slots;
        for (int N = 1; N <= 12; ++N) {
            const QString Lang = Glos.value(QStringLiteral("cLang%1").arg(N)).toString();
            if (!Lang.trimmed().isEmpty()) {
                Languages << Lang;
                Slots << N;
            }
        }
        const int GlosNum = Glos.value(QStringLiteral("iGlosNum")).toInt();
        Lines << Glos.value(QStringLiteral("cGlosName")).toString() + QStringLiteral(": ") + Languages.join(QLatin1Char('|'));
        QSqlQuery Exp(TestDb().Connection->Database());
        Exp.exec(QStringLiteral("select * from EXP%1 order by iExpNum").arg(GlosNum));
        while (Exp.next()) {
            QStringList Values;
            for (int N : Slots) {
                const QVariant V = Exp.value(QStringLiteral("cExp%1").arg(N));
                Values << (V.isNull() ? NullMark : V.toString());
            }
            Lines << Values.join(QLatin1Char('|'));
        }
    }
    return Lines;
}

// A read-only folder; where the tests run with rights that ignore it, a "folder"
// that is a file, which nobody can write into.
inline QString UnwritableFolder(const QTemporaryDir &Dir)
{
    const QString ReadOnly = Dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(ReadOnly);
    QFile::setPermissions(ReadOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile Probe(ReadOnly + QStringLiteral("/probe"));
    if (!Probe.open(QIODevice::WriteOnly))
        return ReadOnly;
    Probe.close();
    return Probe.fileName();
}
