#pragma once
// The data-access layer's datasets: a query over the shared connection that keeps
// a current record with browse/edit/insert states and writes posted rows back to
// its one base table; and an in-memory table with the same interface. A query
// fetches all its rows at open, or, when its table object tells it the order of
// the rows' keys, only that list, reading rows by key a page at a time as they
// are looked at (TDbRows holds the rows either way).

#include "DbRows.h"
#include "Exceptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDbConnection;
class TDbDataSet;
class QSqlQuery;
class TSQLiteStatement;
class TColumnMap;

enum class TFieldType { ftUnknown, ftInteger, ftAutoInc, ftLargeint, ftWideString, ftWideMemo, ftBoolean, ftBlob, ftFloat };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDbField {
public:
    TDbField(TDbDataSet *DataSet, const QString &Name, TFieldType Type, int Size, int FieldNo);

    const QString &FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    TDbDataSet *DataSet() const { return FDataSet; }
    int FieldNo() const { return FFieldNo; } // storage slot in a record, fixed while open

    // Position in the dataset's field list (the display order); moving it moves no data.
    int Index() const;
    void SetIndex(int NewIndex);

    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &L) { FDisplayLabel = L; }
    bool Visible = true;
    int DisplayWidth = 0; // in characters; 0 = derived from the size
    int Tag = 0;
    bool ReadOnly = false;
    bool InKey = false; // locates the row when an update or delete is written
    // Display text hook; without it the value's text (NULL shows empty).
    std::function<QString(const TDbField &, const QVariant &)> OnGetText;

    // Current record.
    QVariant Value() const;
    void SetValue(const QVariant &V); // needs edit or insert state
    bool IsNull() const;
    QString AsString() const; // NULL reads as ""
    // The text AsString reads for the value V.
    static QString TextOf(const QVariant &V);
    void SetAsString(const QString &S) { SetValue(QVariant(S.isNull() ? QStringLiteral("") : S)); }
    int AsInteger() const;
    qint64 AsLargeInt() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    void Clear() { SetValue(QVariant()); }
    QVariant OldValue() const; // the stored value of the row being edited
    QVariant NewValue() const { return Value(); }
    QString DisplayText() const;
    QString DisplayTextAt(int Row) const;
    bool IsText() const { return FDataType == TFieldType::ftWideString || FDataType == TFieldType::ftWideMemo; }

private:
    friend class TDbDataSet;
    TDbDataSet *FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    int FFieldNo;
    QString FDisplayLabel;
};

struct TDbBookmark {
    QVariant Key;      // key value of keyed datasets
    quint64 RowId = 0; // otherwise the row's identity while open
    bool Valid = false;
};

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

class TDbDataSet : public QObject {
    Q_OBJECT
public:
    using THook = std::function<void(TDbDataSet &)>;

    explicit TDbDataSet(QObject *Parent = nullptr);
    ~TDbDataSet() override;

    // Hooks that table objects and windows install, save and restore.
    THook BeforePost, AfterPost, BeforeDelete, AfterDelete, BeforeInsert, AfterInsert, AfterScroll, AfterOpen,
        AfterCancel, BeforeEdit;
    // Set while a store writes defaults: posts then skip BeforePost.
    bool SkipBeforePost = false;
    // Asked when an operation needs the dataset open and it is closed: it may throw an
    // error that says why it is closed (its table object's glossary was deleted, say)
    // in place of the closed-dataset error.
    std::function<void()> OnClosedUse;
    // Completion hooks of Post, owned by the table object and never swapped by windows:
    // AfterWrite runs once the row is written, before the state changes (a throw there
    // fails the post); OnPostError runs when a post that began its BeforePost did not
    // write the row (a hook or the write threw, or a hook cancelled the row).
    THook AfterWrite, OnPostError;
    // The same for Delete: AfterDeleteWrite runs once the row is deleted in the database,
    // before it leaves the dataset (a throw there fails the delete); OnDeleteError runs
    // when a delete that began its BeforeDelete did not delete the row.
    THook AfterDeleteWrite, OnDeleteError;

    // Fields, defined before open or created from the result when none are defined.
    TDbField *AddField(const QString &Name, TFieldType Type, int Size = 0);
    void ClearFields();
    int FieldCount() const { return int(FFieldList.size()); }
    TDbField *Fields(int I) const { return FFieldList.at(size_t(I)); }
    TDbField *FindField(const QString &Name) const;
    TDbField *FieldByName(const QString &Name) const; // throws "Field 'X' not found"
    void MoveField(TDbField *F, int NewIndex);
    QList<TDbField *> FieldList() const;

    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }
    void Open();
    void Close();
    virtual void Refresh();

    int RecordCount() const { return FRows.Count(); }
    bool IsEmpty() const { return FRows.Empty(); }
    int RecNo() const { return FCurrent; } // 0-based; -1 when empty
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int Distance);
    void SetRecNo(int Row); // 0-based; posts first

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a modified edit, cancels an untouched one
    bool Modified() const { return FModified; }

    TDbBookmark GetBookmark() const;
    // The bookmark of any row (invalid outside the rows).
    TDbBookmark BookmarkOf(int Row) const;
    bool GotoBookmark(const TDbBookmark &B);
    int RowOfBookmark(const TDbBookmark &B) const;
    // The same row, looked for first at the current row, then outward from Hint
    // (where the row was before a change of order, say).
    int RowOfBookmark(const TDbBookmark &B, int Hint) const;
    bool Locate(const QString &FieldName, const QVariant &Value, int Options = 0);

    // Suspends change notifications; nests and saturates at zero.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Row-indexed reads for views (never move the current record). A row that cannot
    // be read reads as blank; the first such row after an open sends RowUnreadable.
    // A row found damaged once is not read again here (until it is read itself).
    QVariant ValueAt(int Row, const TDbField *F) const;
    // The same, but a row that cannot be read throws its EDatabaseError (searches stop on it).
    QVariant ReadValueAt(int Row, const TDbField *F) const;
    // Values of the current record and of the row being edited.
    QVariant CurrentValue(const TDbField *F) const;
    void SetCurrentValue(TDbField *F, const QVariant &V);
    QVariant OldValue(const TDbField *F) const;
    bool FieldAssigned(const TDbField *F) const;

signals:
    // Rows change between an "about to" notification and its completion, so views
    // can follow them (the pair is never split: both or neither are sent).
    // A reset replaces the rows wholesale (open, close, emptied).
    void DataSetAboutToReset();
    void DataSetReset();
    // The rows are put in a new order or read again (a re-sort, the re-sort after a
    // post, a refresh): a row that stays is the same record (the same bookmark) at
    // its new place; rows may have gone or come.
    void LayoutAboutToChange();
    void LayoutChanged();
    void RowChanged(int Row);
    void RowAboutToBeInserted(int Row);
    void RowInserted(int Row);
    void RowAboutToBeRemoved(int Row);
    void RowRemoved(int Row);
    void CurrentRowChanged(int Row);
    void StateChanged();
    // A row that ValueAt was asked for could not be read and was shown blank; Message
    // is its error's. It comes while a view paints: the view tells the user afterwards.
    void RowUnreadable(const QString &Message) const;

protected:
    using TRecord = TDbRecord;
    // Fills FRows (and defines fields from the result when none are defined).
    virtual void DoOpen() = 0;
    virtual void DoClose() {}
    // Writes a posted row; in-memory tables write nothing.
    virtual void DoPostInsert(TRecord &) {}
    virtual void DoPostEdit(TRecord &, const QList<QVariant> &) {}
    virtual void DoDelete(const TRecord &, int) {}
    virtual void CreateFieldsFromResult() {}
    // The row's values, fetched first when the dataset is paged.
    const TRecord &Fetched(int Row) const;
    // The row's key value without fetching it; invalid when it has none.
    QVariant RowKeyValue(int Row, int KeyNo) const;
    // Matches Locate's rules for one value.
    static bool LocateMatch(const QVariant &V, const QVariant &Wanted, int Options);
    // The first row that matches, in a paged dataset; -1 when none.
    virtual int LocatePaged(TDbField *F, const QVariant &Value, int Options) { Q_UNUSED(F) Q_UNUSED(Value) Q_UNUSED(Options) return -1; }

    TDbField *KeyField() const;
    quint64 NextRowId() { return FRows.NextId(); }
    // False (and a reset owed) while change notifications are suspended.
    bool Notifying();
    void NotifyAboutToReset();
    void NotifyReset();
    void NotifyAboutToRelayout();
    void NotifyRelayout();
    void NotifyRow(int Row);
    void NotifyAboutToInsert(int Row);
    void NotifyInserted(int Row);
    void NotifyAboutToRemove(int Row);
    void NotifyRemoved(int Row);
    // Empties the rows after a failed open or re-read: no current record, browse state.
    void ResetAfterFailedRead();
    // Empties the rows: no current record, nothing being edited.
    void DropRows();
    // Drops the fields that the last result defined.
    void DropResultFields();
    void NotifyCurrent();
    void NotifyState();
    void DoAfterScroll();
    void SetState(TDataSetState S);
    void CheckActive() const;
    void MoveTo(int Row);
    void InsertAt(int Row);

    std::vector<std::unique_ptr<TDbField>> FFieldStore; // owns, by FieldNo
    std::vector<TDbField *> FFieldList;                  // display order
    TDbRows FRows;
    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;
    TDataSetState FState = dsInactive;
    bool FModified = false;
    bool FFieldsFromResult = false;
    QList<QVariant> FOldValues;   // the row as stored, while editing
    std::vector<bool> FAssigned;  // fields assigned while inserting
    int FDisableCount = 0;
    bool FResetPending = false;
    // Only the current record or the state changed while notifications were suspended.
    bool FMovePending = false;
    // RowUnreadable was sent since the last open.
    mutable bool FUnreadableSent = false;
};

// One row handed on while it is read, valid during that call only: its values by
// field number, as an open result holds them.
class TDbRowView {
public:
    virtual ~TDbRowView() = default;
    // NULL is invalid; a text field's value is text.
    virtual QVariant Value(int FieldNo) const = 0;
    virtual bool IsNull(int FieldNo) const;
    // The text TDbField::AsString reads from the value, as a view valid until the next
    // call (no copy is made of a stored text).
    virtual QStringView Text(int FieldNo) const;

protected:
    mutable QString FHeld;
};

struct TDbParam {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value;
};

class TDbQuery : public TDbDataSet, private TDbRowReader {
    Q_OBJECT
public:
    explicit TDbQuery(TDbConnection *Connection = nullptr, QObject *Parent = nullptr);
    ~TDbQuery() override;

    TDbConnection *Connection() const { return FConnection; }
    void SetConnection(TDbConnection *C) { FConnection = C; }

    // Replacing the text closes an open result; parameters whose names the old
    // text also had keep their type and value.
    void SetSQL(const QString &Text);
    const QString &SQL() const { return FSQL; }

    int ParamCount() const { return FParams.size(); }
    TDbParam &Params(int I) { return FParams[I]; }
    TDbParam *FindParam(const QString &Name);
    TDbParam &ParamByName(const QString &Name); // throws "Parameter 'X' not found"

    void ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

    // The base table posted rows are written to; by default the first name after "from".
    QString UpdateTableName;
    // The auto-incremented field whose new value an insert reads back.
    QString AutoIncFieldName;

    void Refresh() override;

    // The keys of the rows in the dataset's order, read without the rows (false when
    // that is not possible); installed by the table object that knows the order.
    std::function<bool(std::vector<qint64> &Keys)> ReadKeyOrder;
    // How ReadKeyOrder orders the rows, for placing a posted row among the others
    // without reading them: the rows are those of Table that meet Condition (all when
    // it is empty; it may use the statement's parameters), ordered by OrderBy ("order
    // by ...") and then by key. It holds for the statement Sql only.
    struct TRowOrder {
        QString Sql;
        QString Table;
        QString Condition;
        QString OrderBy;
    };
    TRowOrder RowOrder;
    // After this dataset's own post: puts the rows posted since the order was last
    // known in their places. Where RowOrder tells the order, a posted row is compared
    // with a few others by key (a binary search) and moved, or leaves the rows when it
    // no longer meets the condition; otherwise the order of the keys is re-read and
    // the rows moved to it. When anything else has written to the database since the
    // rows were read, or the keys are not the rows', a paged result takes the new list
    // of keys and any other result is read again (Refresh).
    void RefreshOrder();
    // Gives an open result the text of another order of the same rows, and that
    // order as the rows' keys; false (nothing changed) when the keys or parameters
    // are not the result's, or anything else has written since the rows were read.
    bool Reorder(const QString &Text, std::vector<qint64> Keys);
    // Runs a statement with this dataset's parameters and lists its first column as
    // integers; OnText is given each row's second column, after its key is listed
    // (a null view for NULL).
    void ReadKeyList(const QString &Sql, std::vector<qint64> &Keys, const std::function<void(QStringView)> &OnText = {});
    // Runs the statement with this dataset's parameters straight on SQLite without
    // opening the dataset (an open result is closed): each row is handed to OnRow as it
    // is read, as the values of the fields numbered in Fields (the other fields read as
    // NULL). Nothing is kept, and no statement stays open once it returns or throws.
    // False, with nothing run, when the statement cannot be prepared on SQLite directly
    // (the driver path then reports what is wrong with it); throws EDatabaseError when a
    // field is not among its columns or a row cannot be read.
    bool ReadThrough(const QList<int> &Fields, const std::function<void(const TDbRowView &Row)> &OnRow);
    // Whether the rows are read a page at a time (decided at each open).
    bool Paged() const { return FRows.Paged(); }
    // Rows read per page and the most rows kept fetched, for paged results.
    static constexpr int PageSize = TDbRows::PageSize;
    static constexpr int CacheRows = TDbRows::CacheRows;

protected:
    void DoOpen() override;
    void DoPostInsert(TRecord &R) override;
    void DoPostEdit(TRecord &R, const QList<QVariant> &Old) override;
    void DoDelete(const TRecord &R, int Row) override;

private:
    void Prepare(QSqlQuery &Q, const QString &Text, const QList<QVariant> &Values) const;
    void FinishReread(const TDbBookmark &B, int OldRow);
    void FinishReread(int Row);
    bool PlacePosted();
    std::optional<bool> SortsBefore(qint64 Key, qint64 Posted) const;
    std::optional<bool> MeetsCondition(qint64 Key);
    void Posted(const TRecord &R);
    void MoveRows(TDbRowOrder &Order, std::vector<qint64> &Keys);
    bool RowsCurrent() const;
    bool FetchSQLite(const QList<QVariant> &Values);
    void FetchDriver(const QList<QVariant> &Values);
    bool OpenPaged();
    QString PageSql() const;
    void ReadRows(const std::vector<TDbRecord *> &Rows) override;
    bool CanRead() const override;
    int LocatePaged(TDbField *F, const QVariant &Value, int Options) override;
    void SetKeyOrder(const std::vector<qint64> &Keys, bool KeepFetched);
    QList<QVariant> BindValues(const QStringList &Names);
    // Sql prepared on the connection's own SQLite handle with Values bound; nothing
    // prepared when the driver's path has to run it.
    TSQLiteStatement PrepareNative(const QString &Sql, const QList<QVariant> &Values) const;
    void RunWrite(const QString &Sql, const QList<QVariant> &Values, bool ExpectOneRow, QVariant *InsertId);
    EDatabaseError RowNotFound(qint64 Changes);
    QString TableName() const;
    // A field or table name in the SQL this dataset composes.
    QString Quoted(const QString &Name) const;
    QString WhereForRow(const QList<QVariant> &Stored, const QList<const TDbField *> &Checked, QList<QVariant> &Values) const;

    TDbConnection *FConnection;
    QString FSQL;
    QString FExecSQL;              // the text with positional markers
    QStringList FMarkerNames;      // parameter name of each marker, in text order
    QList<TDbParam> FParams;
    int FRowsAffected = 0;
    std::unique_ptr<QSqlQuery> FWriteQuery; // the last row-writing statement, prepared
    QString FWriteSql;
    QString FWriteConnection;
    qint64 FChangesSeen = -1; // the connection's written rows when the rows were in step
    // Keys of the rows posted since the order of the rows was last known; the order
    // is lost when one had no key.
    std::vector<qint64> FUnplaced;
    bool FOrderLost = false;
    // The statement that reads a paged row by key, kept prepared on the connection.
    QString FPageSql;
    std::unique_ptr<TColumnMap> FPageColumns;
};

// A table that lives only in memory: fields are defined, CreateDataSet opens it empty.
class TDbMemTable : public TDbDataSet {
    Q_OBJECT
public:
    explicit TDbMemTable(QObject *Parent = nullptr) : TDbDataSet(Parent) {}
    void CreateDataSet() { Open(); }
    virtual void EmptyDataSet();

protected:
    void DoOpen() override {}
};

// What grids bind to: follows one dataset and forwards its notifications.
class TDbDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDbDataSource(TDbDataSet *DataSet = nullptr, QObject *Parent = nullptr);
    TDbDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDbDataSet *DataSet);

signals:
    void DataSetChanged();
    void DataSetAboutToReset();
    void DataSetReset();
    void LayoutAboutToChange();
    void LayoutChanged();
    void RowChanged(int Row);
    void RowAboutToBeInserted(int Row);
    void RowInserted(int Row);
    void RowAboutToBeRemoved(int Row);
    void RowRemoved(int Row);
    void CurrentRowChanged(int Row);
    void StateChanged();
    void RowUnreadable(const QString &Message);

private:
    QPointer<TDbDataSet> FDataSet;
    QList<QMetaObject::Connection> FLinks;
};
