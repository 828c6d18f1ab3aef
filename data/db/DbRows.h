#pragma once
// The rows of a dataset in their order. A result read whole holds every row's
// values; a paged result holds the rows' keys and fetches the values of a page of
// rows by key when one of them is first looked at, letting the values of rows far
// from the current one go once too many are held. Rows inserted, removed, moved and
// posted are handled alike in both.
//
// A paged result of millions of rows keeps little per row: its key, and a number
// that is either the row's identity (counted from the first identity of the read)
// or the place of its record among the few rows held whole (fetched, inserted, or
// with an identity that cannot be told by a number).

#include <QList>
#include <QVariant>

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

struct TDbRecord {
    QList<QVariant> Values; // empty while a paged row is not fetched
    quint64 Id = 0;         // the row's identity while the dataset is open
    qint64 Key = 0;         // the stored key, when Keyed
    bool Keyed = false;
    // A paged row whose values could not be read because the file is damaged, the
    // other rows of its page read all the same: views show it blank without trying it
    // again; it is tried again when it is asked for itself (TDbRows::Fetched).
    bool Unreadable = false;
};

// A new order of rows, made by TDbRows::OrderOfKeys for TDbRows::TakeOrder.
struct TDbRowOrder {
    std::vector<int> From;        // rows read whole: row I becomes the row From[I] was
    std::vector<quint32> Numbers; // paged rows: their numbers in the new order
};

// Reads stored rows by key for a paged TDbRows.
class TDbRowReader {
public:
    virtual ~TDbRowReader() = default;
    // Fills the values of these rows (by field number), each read by its key; a row
    // gone from the table since the keys were read is blank but for its key. Throws
    // EDatabaseError when the rows cannot be read, the rows read before it holding
    // their values; its Damage says whether it is the file that keeps them unread.
    virtual void ReadRows(const std::vector<TDbRecord *> &Rows) = 0;
    // Whether rows can be read at all (false while the connection is closed, say):
    // when they cannot, a failed read tells nothing about the rows themselves.
    virtual bool CanRead() const { return true; }
};

class TDbRows {
public:
    // Rows read per page and the most rows kept fetched, for paged rows.
    static constexpr int PageSize = 256;
    static constexpr int CacheRows = 4096;

    TDbRows() = default;
    ~TDbRows();
    TDbRows(const TDbRows &) = delete;
    TDbRows &operator=(const TDbRows &) = delete;

    int Count() const { return FCompact ? int(FKeys.size()) : int(FRows.size()); }
    bool Empty() const { return Count() == 0; }
    // A copy of the row (its values shared, not copied); a paged row not fetched has
    // no values.
    TDbRecord operator[](int Row) const;
    // The row itself, to change its values.
    TDbRecord &Record(int Row);
    // Whether the row holds values.
    bool HasValues(int Row) const;
    // Whether the rows' values are fetched by key on demand.
    bool Paged() const { return FReader != nullptr; }
    // Rows holding values (paged rows).
    int FetchedCount() const { return FFetchedCount; }
    // A new identity, never given to another row of this dataset.
    quint64 NextId() { return ++FLastId; }

    // Lets every row go (large sets on a worker thread) and ends the paged mode.
    void Clear();
    // The same at once, on this thread, with nothing given back to the system: for
    // rows that hold next to nothing themselves (keys of values kept elsewhere).
    void ClearAtOnce();
    // A row read whole, added at the end.
    void Append(QList<QVariant> Values);
    // Paged rows with these keys in this order, none fetched yet, read through Reader.
    void SetKeys(std::vector<qint64> Keys, TDbRowReader *Reader);
    // The rows held stay; keyed rows without values are read through Reader from now on.
    void SetReader(TDbRowReader *Reader) { FReader = Reader; }
    // The same rows with these keys in this order: the rows still listed keep the
    // values they hold when KeepFetched, the others are new unfetched rows.
    void ReplaceKeys(const std::vector<qint64> &Keys, bool KeepFetched);

    // The row's values, its page fetched first when they are not; Current (the
    // current row) keeps its values when others are let go. When the page cannot be
    // read whole because the file is damaged, its rows are read in smaller steps, down
    // to one row: every row that can be read gets its values, those that cannot are
    // marked Unreadable and are not tried again with the rows of their page. The row's
    // own error is thrown when it is one of them (it is always tried again itself).
    // Any other error is thrown as it comes: the rows read hold their values, and the
    // others are read again the next time they are looked at.
    const TDbRecord &Fetched(int Row, int Current);
    // The row's key value without fetching it; invalid when it has none.
    QVariant KeyValue(int Row, int KeyNo) const;
    // The row at Row shifts down; it counts as fetched when it holds values.
    void Insert(int Row, TDbRecord R);
    void Erase(int Row);
    // Moves the row at From to To, the rows between closing up.
    void Move(int From, int To);
    // Puts the rows in a new order: row I becomes the row From[I] was.
    void Permute(const std::vector<int> &From);
    // The row of each key for Permute, when Keys lists each row's key (its key value
    // at KeyNo) once; false when it does not.
    bool RowsOfKeys(const std::vector<qint64> &Keys, int KeyNo, std::vector<int> &From) const;
    // The same rows in the order of Keys, when Keys lists each row's key (its key
    // value at KeyNo) once; false when it does not. TakeOrder puts the rows in it,
    // taking the keys from Keys (left with others).
    bool OrderOfKeys(const std::vector<qint64> &Keys, int KeyNo, TDbRowOrder &Order) const;
    void TakeOrder(TDbRowOrder &Order, std::vector<qint64> &Keys);
    // After the row was written: its key is the one its values now hold.
    void TakeKey(int Row, int KeyNo);
    // The first row whose key is Key, looked for from Hint on; -1 when none.
    int RowOfKey(qint64 Key, int KeyNo, int Hint) const;
    // Where the row at Row belongs when every other row is in order: the number of
    // the other rows that sort before it. SortsBefore(Key) tells whether the row
    // with that key sorts before it (true, false), or that this cannot be told
    // (nullopt: Place gives -1); it is asked of about log2(Count) rows.
    int Place(int Row, int KeyNo, const std::function<std::optional<bool>(qint64 Key)> &SortsBefore) const;

private:
    // A row's number in the compact form: its record's place in FHeld when Held is
    // set, else its identity less FFirstId.
    static constexpr quint32 Held = 0x80000000u;

    void FetchPage(int Row, int Current);
    // Reads the rows apart after reading them together failed with Error, a damage
    // error: halves, down to single rows; those that fail alone are marked Unreadable.
    // Asked's error, when it is one of them, is kept in AskedError. An error that is no
    // damage stops the reading and is thrown.
    void ReadApart(std::vector<TDbRecord *> Rows, std::exception_ptr Error, const TDbRecord *Asked,
                   std::exception_ptr &AskedError);
    void DropFetched(int Row, int Current);
    // The compact form's record of the row, made when it has none.
    TDbRecord &HeldRecord(int Row);
    // Lets the row's record go when the row can be told without it.
    void Release(int Row);
    quint32 NewHeld(TDbRecord R);
    bool TellsId(quint64 Id) const { return Id >= FFirstId && Id - FFirstId < Held; }
    // Every row's key for Reorder; false when a row has none.
    bool RowKeys(int KeyNo, std::vector<qint64> &Keys) const;

    std::vector<TDbRecord> FRows;
    // The compact form, that of paged rows.
    bool FCompact = false;
    std::vector<qint64> FKeys;
    std::vector<quint32> FNumbers;
    std::deque<TDbRecord> FHeld;
    std::vector<quint32> FFreeHeld;
    quint64 FFirstId = 0;
    TDbRowReader *FReader = nullptr;
    int FFetchedCount = 0;
    quint64 FLastId = 0;
};
