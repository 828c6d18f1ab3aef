#pragma once
// The table object: one query on its database's connection, four clause strings,
// a queue of named parameters, a statement list and the dataset hooks as virtual
// operations. Construct every table object through MakeTable<T>(Database, ...).
// The structure upgrades run once, when the database opens (TDatabase::Open).

#include "db/DbDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>

class TDatabase;

struct TParamRec {
    QString Name;
    QVariant Value;
    TFieldType DataType = TFieldType::ftWideString;
};

class TBaseTable {
public:
    explicit TBaseTable(TDatabase &Database);
    virtual ~TBaseTable();
    TBaseTable(const TBaseTable &) = delete;
    TBaseTable &operator=(const TBaseTable &) = delete;

    // The database the table object works on.
    TDatabase &Database;
    QList<TParamRec> ParamQueue;
    TDbDataSource *DataSource = nullptr;
    TDbDataSet *DataSet = nullptr;
    TDbQuery *Query = nullptr;
    QString SelectClause;
    QString FromClause;
    QString WhereClause;
    QString OrderByClause;
    QStringList SQLList;
    TDataSetState PostState = dsInactive;

    virtual bool Open();
    virtual bool OpenAll() = 0;
    virtual void BeforePost(TDbDataSet &DataSet);
    virtual void AfterPost(TDbDataSet &DataSet);
    virtual void BeforeDelete(TDbDataSet &DataSet);
    virtual void BeforeInsert(TDbDataSet &DataSet);
    virtual void UpdateStructure();

    // Queues a parameter for the next Open and returns its placeholder (":ParamN").
    QString AddParam(const QVariant &Value, TFieldType DataType);
    // Drops queued parameters (used when a built statement is not run after all).
    void ClearParamQueue() { ParamQueue.clear(); }
    // Runs SQLList in order; queued parameters are bound to the statements that
    // name them, and the queue is emptied.
    void ExecSQLList();

    // NULL reads as one space; "" stays "".
    QVariant GetValue(const QString &FieldName) const;
    void SetValue(const QString &FieldName, const QVariant &Value);
    static QVariant GetFieldValue(const TDbField *Field);
    static void SetFieldValue(TDbField *Field, const QVariant &Value);
    // Shorthands of GetValue read as text.
    QString GetText(const QString &FieldName) const;

    // Rebinds the dataset hooks to this object's virtual operations.
    void BindHooks();

    // Runs UpdateStructure with every error swallowed (the database's upgrade calls it).
    void RunUpdateStructure() noexcept;
    // The statement Open gives the query.
    QString SelectText() const;

protected:
    // The base Open without the virtual dispatch (descendants call it after defining fields).
    bool BaseOpen() { return TBaseTable::Open(); }
    // Gives the query the statement and the queued parameters of Open without opening
    // it; the queue is emptied.
    void SetQueryText();
    // Whether the table's connection has the table Table (and its column Column, when given).
    bool TableExists(const QString &Table, const QString &Column = QString()) const;

private:
    std::unique_ptr<TDbQuery> FQuery;
    std::unique_ptr<TDbDataSource> FDataSource;
};

template <class T, class... A> std::unique_ptr<T> MakeTable(TDatabase &Database, A &&...Args)
{
    return std::make_unique<T>(Database, std::forward<A>(Args)...);
}

// Holds an installed dataset hook and puts the previous one back when it ends.
class THookGuard {
public:
    THookGuard(TDbDataSet::THook &Slot, TDbDataSet::THook NewHook) : FSlot(Slot), FSaved(Slot) { Slot = std::move(NewHook); }
    ~THookGuard() { FSlot = FSaved; }
    THookGuard(const THookGuard &) = delete;
    THookGuard &operator=(const THookGuard &) = delete;

private:
    TDbDataSet::THook &FSlot;
    TDbDataSet::THook FSaved;
};

// Pairs DisableControls with EnableControls.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDbDataSet *D) : FDataSet(D) { if (FDataSet) FDataSet->DisableControls(); }
    ~TControlsDisabled() { if (FDataSet) FDataSet->EnableControls(); }
    TControlsDisabled(const TControlsDisabled &) = delete;
    TControlsDisabled &operator=(const TControlsDisabled &) = delete;

private:
    QPointer<TDbDataSet> FDataSet;
};
