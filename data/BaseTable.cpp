/*
 * Implements the table object. The constructor builds one query on the database's connection,
 * routes its dataset hooks to the virtual operations and wraps the query in a data source. A
 * statement is built from the four clauses and from parameters queued by AddParam. Open or
 * SetQueryText hands both to the query and empties the queue, while ExecSQLList runs each
 * statement of SQLList with the queued parameters it names.
 */
#include "BaseTable.h"
#include "Database.h"
#include "Global.h"
#include "db/DbConnection.h"
#include "db/DbValue.h"

#include <utility>

TBaseTable::TBaseTable(TDatabase &Db) : Database(Db)
{
    FQuery = std::make_unique<TDbQuery>(Database.Connection.get());
    Query = FQuery.get();
    // BindHooks writes into the query, so it must run after Query is set.
    BindHooks();
    DataSet = Query;
    FDataSource = std::make_unique<TDbDataSource>(DataSet);
    DataSource = FDataSource.get();
}

TBaseTable::~TBaseTable()
{
    // The query goes first, then the data source; the statement list and queue last.
    FQuery.reset();
    FDataSource.reset();
    ParamQueue.clear();
}

void TBaseTable::BindHooks()
{
    // Each lambda captures this, so a hook reaches the most derived override; the query is owned
    // here and is the first thing the destructor releases.
    Query->BeforePost = [this](TDbDataSet &D) { this->BeforePost(D); };
    Query->AfterPost = [this](TDbDataSet &D) { this->AfterPost(D); };
    Query->BeforeDelete = [this](TDbDataSet &D) { this->BeforeDelete(D); };
    Query->BeforeInsert = [this](TDbDataSet &D) { this->BeforeInsert(D); };
}

void TBaseTable::RunUpdateStructure() noexcept
{
    try {
        UpdateStructure();
    } catch (...) {
    }
}

QString TBaseTable::SelectText() const
{
    // Clauses are joined with single spaces even when empty, e.g. no where and no order by give
    // "select a from X" followed by two spaces.
    return SelectClause + QLatin1Char(' ') + FromClause + QLatin1Char(' ') + WhereClause + QLatin1Char(' ') + OrderByClause;
}

bool TBaseTable::TableExists(const QString &Table, const QString &Column) const
{
    TDbConnection *C = Query->Connection();
    // False when the query has no connection.
    return C && C->TableExists(Table, Column);
}

bool TBaseTable::Open()
{
    SetQueryText();
    Query->Open();
    // True when the result has at least one row.
    return !Query->Eof();
}

void TBaseTable::SetQueryText()
{
    Query->SetSQL(SelectText());
    for (const TParamRec &P : ParamQueue) {
        // Here every queued name is looked up with ParamByName, so each queued parameter is
        // expected to appear in SelectText.
        TDbParam &Param = Query->ParamByName(P.Name);
        Param.DataType = P.DataType;
        Param.Value = P.Value;
    }
    ParamQueue.clear();
}

void TBaseTable::BeforePost(TDbDataSet &D)
{
    // PostState keeps the state the dataset had just before posting, for later hooks to read.
    PostState = D.State();
}

void TBaseTable::AfterPost(TDbDataSet &) {}
void TBaseTable::BeforeDelete(TDbDataSet &) {}
void TBaseTable::BeforeInsert(TDbDataSet &) {}
void TBaseTable::UpdateStructure() {}

QString TBaseTable::AddParam(const QVariant &Value, TFieldType DataType)
{
    TParamRec P;
    // The number follows the queue's size: with two queued, the new one is Param3, and numbering
    // restarts at Param1 once the queue is emptied.
    P.Name = QStringLiteral("Param%1").arg(ParamQueue.size() + 1);
    P.Value = Value;
    P.DataType = DataType;
    ParamQueue << P;
    return QLatin1Char(':') + P.Name;
}

void TBaseTable::ExecSQLList()
{
    // The queue is taken and emptied first, so every statement gets the same queued set even
    // though SetSQL runs once per statement.
    const QList<TParamRec> Queued = std::exchange(ParamQueue, {});
    for (const QString &Sql : std::as_const(SQLList)) {
        Query->SetSQL(Sql);
        for (const TParamRec &P : Queued)
            if (TDbParam *Param = Query->FindParam(P.Name)) {
                Param->DataType = P.DataType;
                Param->Value = P.Value;
            }
        Query->ExecSQL();
    }
}

QVariant TBaseTable::GetFieldValue(const TDbField *Field)
{
    const QVariant V = Field->Value();
    if (DbValue::IsNull(V))
        return QVariant(QStringLiteral(" "));
    return V;
}

void TBaseTable::SetFieldValue(TDbField *Field, const QVariant &Value)
{
    Field->SetValue(Value);
}

QVariant TBaseTable::GetValue(const QString &FieldName) const
{
    return GetFieldValue(DataSet->FieldByName(FieldName));
}

void TBaseTable::SetValue(const QString &FieldName, const QVariant &Value)
{
    SetFieldValue(DataSet->FieldByName(FieldName), Value);
}

QString TBaseTable::GetText(const QString &FieldName) const
{
    const QVariant V = GetValue(FieldName);
    // A byte-array value is refused with a conversion error rather than read as text.
    if (V.typeId() == QMetaType::QByteArray)
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (Array Byte) into type (OleStr)"));
    return DbValue::NonNull(V.toString());
}
