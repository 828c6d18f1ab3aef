#pragma once
// The rows of a dataset in their order. A result read whole holds every row's
// values; a paged result holds the rows' keys and fetches the values of a page of
// rows by key when one of them is first looked at, letting the values of rows far
// from the current one go once too many are held. Rows inserted, removed, moved and
// posted are handled alike in both.

#include <QList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

struct TDbRecord {
    QList<QVariant> Values; // empty while a paged row is not fetched
    quint64 Id = 0;         // the row's identity while the dataset is open
    qint64 Key = 0;         // the stored key, when Keyed
    bool Keyed = false;
};

// Reads stored rows by key for a paged TDbRows.
class TDbRowReader {
public:
    virtual ~TDbRowReader() = default;
    // Fills the values of these rows (by field number), each read by its key; a row
    // gone from the table since the keys were read is blank but for its key. Throws
    // EDatabaseError when the rows cannot be read.
    virtual void ReadRows(const std::vector<TDbRecord *> &Rows) = 0;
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

    int Count() const { return int(FRows.size()); }
    bool Empty() const { return FRows.empty(); }
    TDbRecord &operator[](int Row) { return FRows[size_t(Row)]; }
    const TDbRecord &operator[](int Row) const { return FRows[size_t(Row)]; }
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
    void SetKeys(const std::vector<qint64> &Keys, TDbRowReader *Reader);
    // The rows held stay; keyed rows without values are read through Reader from now on.
    void SetReader(TDbRowReader *Reader) { FReader = Reader; }
    // The same rows with these keys in this order: the rows still listed keep the
    // values they hold when KeepFetched, the others are new unfetched rows.
    void ReplaceKeys(const std::vector<qint64> &Keys, bool KeepFetched);

    // The row's values, its page fetched first when they are not; Current (the
    // current row) keeps its values when others are let go.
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
    void FetchPage(int Row, int Current);
    void DropFetched(int Row, int Current);
    std::vector<TDbRecord> UnfetchedRows(const std::vector<qint64> &Keys);

    std::vector<TDbRecord> FRows;
    TDbRowReader *FReader = nullptr;
    int FFetchedCount = 0;
    quint64 FLastId = 0;
};
