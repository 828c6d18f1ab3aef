/*
 * Holds the rows of a database result in one of two layouts: a plain vector of full records, or a
 * compact form of parallel key and number arrays. In the compact form a number is either an offset
 * from FFirstId that gives the row's identity, or carries the Held bit and indexes a record in
 * FHeld, whose free slots FFreeHeld recycles. Values are read lazily a page at a time through
 * FReader, and FFetchedCount, checked against CacheRows, drives dropping values far from the row
 * asked for. Reordering by keys goes in two steps: compute an order first, then take it.
 */
#include "DbRows.h"
#include "DbValue.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

TDbRows::~TDbRows()
{
    // Goes through Clear, so a large result is freed on a worker thread rather than in the
    // destructor's caller.
    Clear();
}

// Freeing a large result value by value takes about as long as reading it: the
// rows of a closed or re-read result are freed on a worker thread. They are owned
// by nothing else, and the values' shared data counts its references atomically.
// Inside an event loop the worker starts once control is back in the loop, so that
// it does not compete for the allocator with the reading that usually follows.
void TDbRows::ClearAtOnce()
{
    FReader = nullptr;
    FFetchedCount = 0;
    FCompact = false;
    FFirstId = 0;
    // Assigning empty containers, rather than calling clear(), also gives their capacity back.
    FFreeHeld = std::vector<quint32>();
    FRows = std::vector<TDbRecord>();
    FKeys = std::vector<qint64>();
    FNumbers = std::vector<quint32>();
    FHeld = std::deque<TDbRecord>();
}

void TDbRows::Clear()
{
    // Below 10000 rows and keys together, freeing inline is cheap enough: 6000 rows and no keys
    // are freed here, while 12000 keys go to the worker.
    if (FRows.size() + FKeys.size() < 10000) {
        ClearAtOnce();
        return;
    }
    FReader = nullptr;
    FFetchedCount = 0;
    FCompact = false;
    FFirstId = 0;
    FFreeHeld = std::vector<quint32>();
    struct TOld {
        std::vector<TDbRecord> Rows;
        std::vector<qint64> Keys;
        std::vector<quint32> Numbers;
        std::deque<TDbRecord> Held;
    };
    // The containers are moved into one shared object that each lambda copy owns. The members are
    // then reassigned, because a moved-from standard container is valid but not guaranteed empty.
    auto Old = std::make_shared<TOld>(TOld{std::move(FRows), std::move(FKeys), std::move(FNumbers), std::move(FHeld)});
    FRows = std::vector<TDbRecord>();
    FKeys = std::vector<qint64>();
    FNumbers = std::vector<quint32>();
    FHeld = std::deque<TDbRecord>();
    // Assigning an empty TOld destroys the records on the pool thread. The shared pointer itself
    // is let go once the last lambda copy is destroyed.
    const auto Start = [Old] {
        QThreadPool::globalInstance()->start([Old] {
            *Old = TOld();
            // The allocator keeps what a large result freed for the process: give it
            // back to the system once the result is gone.
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        });
    };
    QCoreApplication *App = QCoreApplication::instance();
    // The start is queued only on the application's thread inside a running event loop. Before
    // exec() or on another thread the worker starts at once.
    if (App && App->thread() == QThread::currentThread() && QThread::currentThread()->loopLevel() > 0)
        QMetaObject::invokeMethod(App, Start, Qt::QueuedConnection);
    else
        Start();
}

void TDbRows::Append(QList<QVariant> Values)
{
    TDbRecord R;
    R.Values = std::move(Values);
    R.Id = NextId();
    // In the compact layout the record goes through Insert at the end, so it becomes either a
    // plain number or a held record.
    if (FCompact) {
        Insert(Count(), std::move(R));
        return;
    }
    FRows.push_back(std::move(R));
}

void TDbRows::SetKeys(std::vector<qint64> Keys, TDbRowReader *Reader)
{
    // Clear drops the previous rows and resets FReader, which is why it is set again at the end.
    Clear();
    FCompact = true;
    FKeys = std::move(Keys);
    // The rows' identities follow each other in the order read.
    FNumbers.resize(FKeys.size());
    for (size_t I = 0; I < FNumbers.size(); ++I)
        FNumbers[I] = quint32(I);
    // Identities keep advancing from result to result. With FLastId 100 and 50 keys, FFirstId is
    // 101, FLastId becomes 150, and row number 0 has Id 101.
    FFirstId = FLastId + 1;
    FLastId += FKeys.size();
    FReader = Reader;
}

void TDbRows::ReplaceKeys(const std::vector<qint64> &Keys, bool KeepFetched)
{
    QHash<qint64, QList<QVariant>> Values;
    if (KeepFetched) {
        // Only held records can have values in the compact layout, so only FHeld is searched.
        if (FCompact) {
            for (TDbRecord &R : FHeld)
                if (R.Keyed && !R.Values.isEmpty())
                    Values.insert(R.Key, std::move(R.Values));
        } else {
            for (TDbRecord &R : FRows)
                if (R.Keyed && !R.Values.isEmpty())
                    Values.insert(R.Key, std::move(R.Values));
        }
    }
    // Kept aside because SetKeys clears the rows, and Clear sets FReader to null.
    TDbRowReader *Reader = FReader;
    SetKeys(Keys, Reader);
    if (!Values.isEmpty())
        for (size_t Row = 0; Row < FKeys.size(); ++Row)
            if (const auto It = Values.find(FKeys[Row]); It != Values.end()) {
                TDbRecord &R = HeldRecord(int(Row));
                R.Values = std::move(*It);
                // Each saved set of values is used once: with a key repeated in Keys, only its
                // first row gets them back. Each row that gets them counts toward FFetchedCount,
                // which Clear reset to zero.
                Values.erase(It);
                ++FFetchedCount;
            }
}

TDbRecord TDbRows::operator[](int Row) const
{
    if (!FCompact)
        return FRows[size_t(Row)];
    const quint32 N = FNumbers[size_t(Row)];
    if (N & Held)
        return FHeld[N & ~Held];
    // A row that is not held is returned as a record built on the spot: its Id, its key, and no
    // values.
    TDbRecord R;
    R.Id = FFirstId + N;
    R.Key = FKeys[size_t(Row)];
    R.Keyed = true;
    return R;
}

TDbRecord &TDbRows::Record(int Row)
{
    // In the compact layout the row is made held, which may add a record, so a reference can be
    // returned.
    return FCompact ? HeldRecord(Row) : FRows[size_t(Row)];
}

bool TDbRows::HasValues(int Row) const
{
    if (!FCompact)
        return !FRows[size_t(Row)].Values.isEmpty();
    const quint32 N = FNumbers[size_t(Row)];
    // A plain number never has values.
    return (N & Held) && !FHeld[N & ~Held].Values.isEmpty();
}

quint32 TDbRows::NewHeld(TDbRecord R)
{
    // Freed slots are reused last-in first-out before FHeld grows. A push_back on a deque keeps
    // references to existing records valid, and FetchPage relies on that.
    if (!FFreeHeld.empty()) {
        const quint32 At = FFreeHeld.back();
        FFreeHeld.pop_back();
        FHeld[At] = std::move(R);
        return At | Held;
    }
    FHeld.push_back(std::move(R));
    return quint32(FHeld.size() - 1) | Held;
}

TDbRecord &TDbRows::HeldRecord(int Row)
{
    quint32 &N = FNumbers[size_t(Row)];
    // A plain number is promoted to a held record with the same Id and key.
    if (!(N & Held)) {
        TDbRecord R;
        R.Id = FFirstId + N;
        R.Key = FKeys[size_t(Row)];
        R.Keyed = true;
        N = NewHeld(std::move(R));
    }
    return FHeld[N & ~Held];
}

void TDbRows::Release(int Row)
{
    quint32 &N = FNumbers[size_t(Row)];
    if (!(N & Held))
        return;
    TDbRecord &R = FHeld[N & ~Held];
    // The row goes back to a plain number only when its record holds nothing that the number and
    // key cannot rebuild: no values, no Unreadable mark, the same key, and an Id that TellsId
    // accepts.
    if (!R.Values.isEmpty() || R.Unreadable || !R.Keyed || R.Key != FKeys[size_t(Row)] || !TellsId(R.Id))
        return;
    FFreeHeld.push_back(N & ~Held);
    // The number is taken from R.Id before the record is reset on the next line.
    N = quint32(R.Id - FFirstId);
    R = TDbRecord();
}

const TDbRecord &TDbRows::Fetched(int Row, int Current)
{
    if (!FCompact) {
        const TDbRecord &R = FRows[size_t(Row)];
        // The reference is taken before the fetch; FetchPage does not resize FRows, so it stays
        // valid.
        if (R.Values.isEmpty() && FReader)
            FetchPage(Row, Current);
        return R;
    }
    if (!HasValues(Row) && FReader)
        FetchPage(Row, Current);
    // The record returned may still lack values if its reader gave none. A failure to read the
    // asked row leaves this function as an exception.
    return HeldRecord(Row);
}

void TDbRows::FetchPage(int Row, int Current)
{
    const int Count = this->Count();
    // Values far from Row are dropped before a page that would pass CacheRows is read.
    if (FFetchedCount + PageSize > CacheRows)
        DropFetched(Row, Current);
    // The page is aligned: if PageSize were 100, Row 250 would give First 200.
    const int First = Row - Row % PageSize;
    // The rows of the page without values, but those found unreadable before (the
    // row asked for is tried again).
    std::vector<TDbRecord *> Unfetched;
    TDbRecord *Asked = nullptr;
    // Collecting pointers is safe in the compact layout: HeldRecord only appends to the deque or
    // reuses a slot, so earlier pointers stay valid.
    for (int I = First; I < std::min(First + PageSize, Count); ++I) {
        TDbRecord *R = nullptr;
        if (FCompact) {
            if (HasValues(I))
                continue;
            R = &HeldRecord(I);
        } else {
            R = &FRows[size_t(I)];
            if (!R->Values.isEmpty())
                continue;
        }
        if (I == Row)
            Asked = R;
        else if (R->Unreadable)
            continue;
        // Only keyed rows are handed to the reader; rows without a key are never read.
        if (R->Keyed)
            Unfetched.push_back(R);
    }
    // Counts each row that got values and clears its Unreadable mark.
    const auto CountRead = [&] {
        for (TDbRecord *R : Unfetched)
            if (!R->Values.isEmpty()) {
                R->Unreadable = false;
                ++FFetchedCount;
            }
    };
    try {
        FReader->ReadRows(Unfetched);
    } catch (const EDatabaseError &E) {
        // However the rows' reading ends, those that got values count as fetched.
        const auto Tally = qScopeGuard(CountRead);
        // Only damage is the rows' own: an error that passes (a busy file, a failed read
        // of the disk, no memory) leaves them to be read again, as does a reader that
        // cannot read at all.
        if (!E.Damage() || !FReader->CanRead())
            throw;
        std::exception_ptr AskedError;
        // The rows are read in halves to isolate the damaged ones. Only the asked row's own error
        // is thrown; other damaged rows stay marked Unreadable and are skipped on later pages.
        ReadApart(Unfetched, std::current_exception(), Asked, AskedError);
        if (AskedError)
            std::rethrow_exception(AskedError);
        return;
    } catch (...) {
        CountRead();
        throw;
    }
    if (Asked)
        Asked->Unreadable = false;
    // On success every row handed to the reader is counted.
    FFetchedCount += int(Unfetched.size());
}

void TDbRows::ReadApart(std::vector<TDbRecord *> Rows, std::exception_ptr Error, const TDbRecord *Asked,
                        std::exception_ptr &AskedError)
{
    // The rows read before the failure hold their values.
    std::erase_if(Rows, [](const TDbRecord *R) { return !R->Values.isEmpty(); });
    // A single row left after the failure is the damaged one.
    if (Rows.size() == 1) {
        Rows.front()->Unreadable = true;
        if (Rows.front() == Asked)
            AskedError = Error;
        return;
    }
    const size_t Half = Rows.size() / 2;
    // Each half is a fresh copy, so it can be moved into the recursion. Example with 8 rows and
    // row 5 damaged: rows 0–3 read, 4–7 fail; rows 4–5 fail, rows 6–7 read; row 4 reads, and row 5
    // alone is marked.
    for (std::vector<TDbRecord *> Part : {std::vector<TDbRecord *>(Rows.begin(), Rows.begin() + qsizetype(Half)),
                                          std::vector<TDbRecord *>(Rows.begin() + qsizetype(Half), Rows.end())}) {
        if (Part.empty())
            continue;
        try {
            FReader->ReadRows(Part);
        } catch (const EDatabaseError &E) {
            if (!E.Damage())
                throw;
            ReadApart(std::move(Part), std::current_exception(), Asked, AskedError);
        }
    }
}

// Lets go of the values of fetched rows away from Row; the current row keeps them.
void TDbRows::DropFetched(int Row, int Current)
{
    // Rows within Near of Row keep their values. If CacheRows were 1000, Near would be 250, and
    // for Row 1000 rows 750 to 1250 would be kept.
    const int Near = CacheRows / 4;
    // The count is rebuilt from the rows that keep their values.
    FFetchedCount = 0;
    for (int I = 0; I < Count(); ++I) {
        if (FCompact && !(FNumbers[size_t(I)] & Held))
            continue;
        TDbRecord &R = FCompact ? FHeld[FNumbers[size_t(I)] & ~Held] : FRows[size_t(I)];
        if (R.Values.isEmpty())
            continue;
        // Unkeyed rows keep their values, since only keyed rows can be read again.
        if (R.Keyed && I != Current && (I < Row - Near || I > Row + Near)) {
            R.Values = QList<QVariant>();
            if (FCompact)
                Release(I);
        } else {
            ++FFetchedCount;
        }
    }
}

QVariant TDbRows::KeyValue(int Row, int KeyNo) const
{
    if (FCompact && !(FNumbers[size_t(Row)] & Held))
        return QVariant(FKeys[size_t(Row)]);
    const TDbRecord &R = FCompact ? FHeld[FNumbers[size_t(Row)] & ~Held] : FRows[size_t(Row)];
    if (!R.Values.isEmpty())
        return R.Values.value(KeyNo);
    return R.Keyed ? QVariant(R.Key) : QVariant();
}

void TDbRows::Insert(int Row, TDbRecord R)
{
    if (!R.Values.isEmpty())
        ++FFetchedCount;
    if (!FCompact) {
        FRows.insert(FRows.begin() + Row, std::move(R));
        return;
    }
    // The key is taken before R is moved into FHeld; an unkeyed row stores 0 in FKeys.
    const qint64 Key = R.Keyed ? R.Key : 0;
    // As in Release, a record that holds nothing beyond its Id and key is kept only as a number.
    const bool Told = R.Values.isEmpty() && !R.Unreadable && R.Keyed && TellsId(R.Id);
    const quint32 N = Told ? quint32(R.Id - FFirstId) : NewHeld(std::move(R));
    FKeys.insert(FKeys.begin() + Row, Key);
    FNumbers.insert(FNumbers.begin() + Row, N);
}

void TDbRows::Erase(int Row)
{
    if (HasValues(Row))
        --FFetchedCount;
    if (!FCompact) {
        FRows.erase(FRows.begin() + Row);
        return;
    }
    if (const quint32 N = FNumbers[size_t(Row)]; N & Held) {
        // The slot is reset and offered for reuse by NewHeld.
        FHeld[N & ~Held] = TDbRecord();
        FFreeHeld.push_back(N & ~Held);
    }
    FKeys.erase(FKeys.begin() + Row);
    FNumbers.erase(FNumbers.begin() + Row);
}

namespace {
// Moves the item at From to To in Items, those between closing up: one move of their bytes.
template <typename T> void MoveItem(T *Items, int From, int To)
{
    alignas(T) unsigned char Kept[sizeof(T)];
    // The bytes are moved raw, so T must be relocatable. From 2 to 5: items 3 to 5 shift down by
    // one and item 2 lands at 5.
    std::memcpy(Kept, static_cast<const void *>(Items + From), sizeof(T));
    if (From < To)
        std::memmove(static_cast<void *>(Items + From), static_cast<const void *>(Items + From + 1),
                     size_t(To - From) * sizeof(T));
    else
        std::memmove(static_cast<void *>(Items + To + 1), static_cast<const void *>(Items + To),
                     size_t(From - To) * sizeof(T));
    std::memcpy(static_cast<void *>(Items + To), Kept, sizeof(T));
}
} // namespace

void TDbRows::Move(int From, int To)
{
    if (From == To)
        return;
    if (FCompact) {
        MoveItem(FKeys.data(), From, To);
        MoveItem(FNumbers.data(), From, To);
        return;
    }
    // A record holds nothing that points into itself (Qt's lists are relocatable):
    // a row moved past a million others is one move of their bytes, not a million
    // moves of records.
    static_assert(QTypeInfo<QList<QVariant>>::isRelocatable);
    MoveItem(FRows.data(), From, To);
}

void TDbRows::Permute(const std::vector<int> &From)
{
    // From[I] is the old index of the row that lands at I, and From must be a permutation of 0 to
    // Count()-1.
    if (FCompact) {
        std::vector<qint64> Keys(From.size());
        std::vector<quint32> Numbers(From.size());
        for (size_t I = 0; I < From.size(); ++I) {
            Keys[I] = FKeys[size_t(From[I])];
            Numbers[I] = FNumbers[size_t(From[I])];
        }
        FKeys.swap(Keys);
        FNumbers.swap(Numbers);
        return;
    }
    // In place, cycle by cycle: a second copy of a large result's rows would double
    // its memory for a moment.
    std::vector<bool> Placed(From.size(), false);
    // Example From {2,0,1}: row 0 is kept, slot 0 takes row 2, slot 2 takes row 1, and slot 1
    // takes the kept row 0, giving rows 2, 0, 1.
    for (size_t Start = 0; Start < From.size(); ++Start) {
        if (Placed[Start])
            continue;
        TDbRecord Kept = std::move(FRows[Start]);
        size_t To = Start;
        while (size_t(From[To]) != Start) {
            FRows[To] = std::move(FRows[size_t(From[To])]);
            Placed[To] = true;
            To = size_t(From[To]);
        }
        FRows[To] = std::move(Kept);
        Placed[To] = true;
    }
}

bool TDbRows::RowKeys(int KeyNo, std::vector<qint64> &Keys) const
{
    const size_t N = size_t(Count());
    Keys.resize(N);
    for (size_t Row = 0; Row < N; ++Row) {
        if (FCompact && !(FNumbers[Row] & Held)) {
            Keys[Row] = FKeys[Row];
            continue;
        }
        const QVariant V = KeyValue(int(Row), KeyNo);
        // The first null key fails the whole call, and Keys may then be partly filled.
        if (DbValue::IsNull(V))
            return false;
        Keys[Row] = V.toLongLong();
    }
    return true;
}

bool TDbRows::RowsOfKeys(const std::vector<qint64> &Keys, int KeyNo, std::vector<int> &From) const
{
    const size_t N = size_t(Count());
    std::vector<qint64> Own;
    // From is filled so that Keys[I] is at old row From[I]. Differing sizes, a repeated key among
    // the rows, or a key in Keys that is missing or given twice all return false.
    if (Keys.size() != N || !RowKeys(KeyNo, Own))
        return false;
    qint64 Low = std::numeric_limits<qint64>::max(), High = std::numeric_limits<qint64>::min();
    for (const qint64 K : Own) {
        Low = std::min(Low, K);
        High = std::max(High, K);
    }
    From.clear();
    From.reserve(N);
    // The subtraction is unsigned, so a span of keys wider than qint64 does not overflow. With N
    // 1000 and keys from 1 to 3000, the span 2999 is under 5024, so a table of 3000 entries is
    // used.
    if (N > 0 && quint64(High) - quint64(Low) < quint64(4 * N + 1024)) {
        // Dense keys (the usual counters): a table by key.
        std::vector<int> RowAt(size_t(High - Low + 1), -1);
        for (size_t Row = 0; Row < N; ++Row) {
            int &At = RowAt[size_t(Own[Row] - Low)];
            if (At >= 0)
                return false;
            At = int(Row);
        }
        for (const qint64 K : Keys) {
            if (K < Low || K > High || RowAt[size_t(K - Low)] < 0)
                return false;
            // Clearing the entry makes a key given twice in Keys fail.
            From.push_back(std::exchange(RowAt[size_t(K - Low)], -1));
        }
    } else {
        QHash<qint64, int> RowOfKey;
        RowOfKey.reserve(qsizetype(N));
        for (size_t Row = 0; Row < N; ++Row) {
            if (RowOfKey.contains(Own[Row]))
                return false;
            RowOfKey.insert(Own[Row], int(Row));
        }
        for (const qint64 K : Keys) {
            const auto It = RowOfKey.constFind(K);
            if (It == RowOfKey.cend())
                return false;
            From.push_back(*It);
            RowOfKey.erase(It);
        }
    }
    return true;
}

// In the compact layout Order gets the rows' numbers in the new order; the keys themselves come
// from Keys when the order is taken. On false, Order may hold a partial result.
bool TDbRows::OrderOfKeys(const std::vector<qint64> &Keys, int KeyNo, TDbRowOrder &Order) const
{
    if (!FCompact)
        return RowsOfKeys(Keys, KeyNo, Order.From);
    // The numbers go with the keys: each row keeps its identity or its record.
    const size_t N = FKeys.size();
    if (Keys.size() != N)
        return false;
    const auto KeyOf = [&](size_t Row, qint64 &Key) {
        if (!(FNumbers[Row] & Held)) {
            Key = FKeys[Row];
            return true;
        }
        const QVariant V = KeyValue(int(Row), KeyNo);
        if (DbValue::IsNull(V))
            return false;
        Key = V.toLongLong();
        return true;
    };
    qint64 Low = std::numeric_limits<qint64>::max(), High = std::numeric_limits<qint64>::min();
    for (size_t Row = 0; Row < N; ++Row) {
        qint64 K = 0;
        if (!KeyOf(Row, K))
            return false;
        Low = std::min(Low, K);
        High = std::max(High, K);
    }
    Order.Numbers.resize(N);
    // None marks a table entry that no row holds.
    constexpr quint32 None = 0xFFFFFFFFu;
    if (N > 0 && quint64(High) - quint64(Low) < quint64(4 * N + 1024)) {
        // Dense keys (the usual counters): a table by key.
        std::vector<quint32> NumberAt(size_t(High - Low + 1), None);
        for (size_t Row = 0; Row < N; ++Row) {
            qint64 K = 0;
            // The first pass already checked every key, so the result is not tested again.
            KeyOf(Row, K);
            quint32 &At = NumberAt[size_t(K - Low)];
            if (At != None)
                return false;
            At = FNumbers[Row];
        }
        for (size_t I = 0; I < N; ++I) {
            const qint64 K = Keys[I];
            if (K < Low || K > High || NumberAt[size_t(K - Low)] == None)
                return false;
            Order.Numbers[I] = std::exchange(NumberAt[size_t(K - Low)], None);
        }
    } else {
        QHash<qint64, quint32> NumberOfKey;
        NumberOfKey.reserve(qsizetype(N));
        for (size_t Row = 0; Row < N; ++Row) {
            qint64 K = 0;
            KeyOf(Row, K);
            if (NumberOfKey.contains(K))
                return false;
            NumberOfKey.insert(K, FNumbers[Row]);
        }
        for (size_t I = 0; I < N; ++I) {
            const auto It = NumberOfKey.constFind(Keys[I]);
            if (It == NumberOfKey.cend())
                return false;
            Order.Numbers[I] = *It;
            NumberOfKey.erase(It);
        }
    }
    return true;
}

void TDbRows::TakeOrder(TDbRowOrder &Order, std::vector<qint64> &Keys)
{
    // Order must come from RowsOfKeys or OrderOfKeys with the same Keys. In the compact layout the
    // old arrays end up in Keys and Order.Numbers.
    if (!FCompact) {
        Permute(Order.From);
        return;
    }
    FKeys.swap(Keys);
    FNumbers.swap(Order.Numbers);
}

void TDbRows::TakeKey(int Row, int KeyNo)
{
    if (KeyNo < 0)
        return;
    // In the compact layout Record makes the row held.
    TDbRecord &R = Record(Row);
    bool Ok = false;
    const QVariant V = R.Values.value(KeyNo);
    // A null or unconvertible value leaves the row unkeyed, with 0 in FKeys.
    const qint64 Key = DbValue::IsNull(V) ? 0 : V.toLongLong(&Ok);
    R.Key = Key;
    R.Keyed = Ok;
    if (FCompact)
        FKeys[size_t(Row)] = Ok ? Key : 0;
}

int TDbRows::RowOfKey(qint64 Key, int KeyNo, int Hint) const
{
    const int N = Count();
    for (int Step = 0; Step < N; ++Step) {
        // The search wraps around from the clamped Hint: with N 5 and Hint 3, rows 3, 4, 0, 1, 2
        // are tried. With N 0 the loop never runs and -1 is returned.
        const int Row = (std::clamp(Hint, 0, N - 1) + Step) % N;
        if (FCompact && !(FNumbers[size_t(Row)] & Held)) {
            if (FKeys[size_t(Row)] == Key)
                return Row;
            continue;
        }
        const QVariant V = KeyValue(Row, KeyNo);
        bool Ok = false;
        if (!DbValue::IsNull(V) && V.toLongLong(&Ok) == Key && Ok)
            return Row;
    }
    return -1;
}

int TDbRows::Place(int Row, int KeyNo, const std::function<std::optional<bool>(qint64 Key)> &SortsBefore) const
{
    // A binary search over the other rows, as if the row were not among them.
    int Low = 0, High = Count() - 1;
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        // Positions at or past Row skip it. With Count 5 and Row 2, positions 0 to 3 read rows 0,
        // 1, 3, 4.
        const QVariant V = KeyValue(Middle < Row ? Middle : Middle + 1, KeyNo);
        bool Ok = false;
        const qint64 Key = DbValue::IsNull(V) ? 0 : V.toLongLong(&Ok);
        if (!Ok)
            return -1;
        const std::optional<bool> Before = SortsBefore(Key);
        if (!Before)
            return -1;
        // A true answer means the other row goes before this one, so the search moves right. A
        // missing answer, or a key that is not a number, gives -1.
        if (*Before)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}
