#include "DbRows.h"
#include "DbValue.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

TDbRows::~TDbRows()
{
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
    std::vector<TDbRecord>().swap(FRows);
}

void TDbRows::Clear()
{
    if (FRows.size() < 10000) {
        ClearAtOnce();
        return;
    }
    FReader = nullptr;
    FFetchedCount = 0;
    auto Old = std::make_shared<std::vector<TDbRecord>>(std::move(FRows));
    FRows = std::vector<TDbRecord>();
    const auto Start = [Old] {
        QThreadPool::globalInstance()->start([Old] {
            *Old = std::vector<TDbRecord>();
            // The allocator keeps what a large result freed for the process: give it
            // back to the system once the result is gone.
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        });
    };
    QCoreApplication *App = QCoreApplication::instance();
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
    FRows.push_back(std::move(R));
}

std::vector<TDbRecord> TDbRows::UnfetchedRows(const std::vector<qint64> &Keys)
{
    std::vector<TDbRecord> Rows(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I) {
        Rows[I].Key = Keys[I];
        Rows[I].Keyed = true;
        Rows[I].Id = NextId();
    }
    return Rows;
}

void TDbRows::SetKeys(const std::vector<qint64> &Keys, TDbRowReader *Reader)
{
    Clear();
    FRows = UnfetchedRows(Keys);
    FReader = Reader;
}

void TDbRows::ReplaceKeys(const std::vector<qint64> &Keys, bool KeepFetched)
{
    QHash<qint64, QList<QVariant>> Values;
    if (KeepFetched)
        for (TDbRecord &R : FRows)
            if (R.Keyed && !R.Values.isEmpty())
                Values.insert(R.Key, std::move(R.Values));
    std::vector<TDbRecord> Rows = UnfetchedRows(Keys);
    TDbRowReader *Reader = FReader;
    Clear();
    FReader = Reader;
    if (!Values.isEmpty())
        for (TDbRecord &R : Rows)
            if (const auto It = Values.find(R.Key); It != Values.end()) {
                R.Values = std::move(*It);
                Values.erase(It);
                ++FFetchedCount;
            }
    FRows.swap(Rows);
}

const TDbRecord &TDbRows::Fetched(int Row, int Current)
{
    const TDbRecord &R = FRows[size_t(Row)];
    if (R.Values.isEmpty() && FReader)
        FetchPage(Row, Current);
    return R;
}

void TDbRows::FetchPage(int Row, int Current)
{
    const int Count = int(FRows.size());
    if (FFetchedCount + PageSize > CacheRows)
        DropFetched(Row, Current);
    const int First = Row - Row % PageSize;
    std::vector<TDbRecord *> Unfetched;
    for (int I = First; I < std::min(First + PageSize, Count); ++I) {
        TDbRecord &R = FRows[size_t(I)];
        if (R.Values.isEmpty() && R.Keyed)
            Unfetched.push_back(&R);
    }
    try {
        FReader->ReadRows(Unfetched);
    } catch (...) {
        for (const TDbRecord *R : Unfetched)
            FFetchedCount += R->Values.isEmpty() ? 0 : 1;
        throw;
    }
    FFetchedCount += int(Unfetched.size());
}

// Lets go of the values of fetched rows away from Row; the current row keeps them.
void TDbRows::DropFetched(int Row, int Current)
{
    const int Near = CacheRows / 4;
    FFetchedCount = 0;
    for (int I = 0; I < int(FRows.size()); ++I) {
        TDbRecord &R = FRows[size_t(I)];
        if (R.Values.isEmpty())
            continue;
        if (R.Keyed && I != Current && (I < Row - Near || I > Row + Near))
            R.Values = QList<QVariant>();
        else
            ++FFetchedCount;
    }
}

QVariant TDbRows::KeyValue(int Row, int KeyNo) const
{
    const TDbRecord &R = FRows[size_t(Row)];
    if (!R.Values.isEmpty())
        return R.Values.value(KeyNo);
    return R.Keyed ? QVariant(R.Key) : QVariant();
}

void TDbRows::Insert(int Row, TDbRecord R)
{
    if (!R.Values.isEmpty())
        ++FFetchedCount;
    FRows.insert(FRows.begin() + Row, std::move(R));
}

void TDbRows::Erase(int Row)
{
    if (!FRows[size_t(Row)].Values.isEmpty())
        --FFetchedCount;
    FRows.erase(FRows.begin() + Row);
}

void TDbRows::Move(int From, int To)
{
    if (From == To)
        return;
    // A record holds nothing that points into itself (Qt's lists are relocatable):
    // a row moved past a million others is one move of their bytes, not a million
    // moves of records.
    static_assert(QTypeInfo<QList<QVariant>>::isRelocatable);
    alignas(TDbRecord) unsigned char Held[sizeof(TDbRecord)];
    TDbRecord *Rows = FRows.data();
    std::memcpy(Held, static_cast<const void *>(Rows + From), sizeof(TDbRecord));
    if (From < To)
        std::memmove(static_cast<void *>(Rows + From), static_cast<const void *>(Rows + From + 1),
                     size_t(To - From) * sizeof(TDbRecord));
    else
        std::memmove(static_cast<void *>(Rows + To + 1), static_cast<const void *>(Rows + To),
                     size_t(From - To) * sizeof(TDbRecord));
    std::memcpy(static_cast<void *>(Rows + To), Held, sizeof(TDbRecord));
}

void TDbRows::Permute(const std::vector<int> &From)
{
    // In place, cycle by cycle: a second copy of a large result's rows would double
    // its memory for a moment.
    std::vector<bool> Placed(From.size(), false);
    for (size_t Start = 0; Start < From.size(); ++Start) {
        if (Placed[Start])
            continue;
        TDbRecord Held = std::move(FRows[Start]);
        size_t To = Start;
        while (size_t(From[To]) != Start) {
            FRows[To] = std::move(FRows[size_t(From[To])]);
            Placed[To] = true;
            To = size_t(From[To]);
        }
        FRows[To] = std::move(Held);
        Placed[To] = true;
    }
}

void TDbRows::TakeKey(int Row, int KeyNo)
{
    if (KeyNo < 0)
        return;
    TDbRecord &R = FRows[size_t(Row)];
    bool Ok = false;
    const QVariant V = R.Values.value(KeyNo);
    const qint64 Key = DbValue::IsNull(V) ? 0 : V.toLongLong(&Ok);
    R.Key = Key;
    R.Keyed = Ok;
}

int TDbRows::RowOfKey(qint64 Key, int KeyNo, int Hint) const
{
    const int N = Count();
    for (int Step = 0; Step < N; ++Step) {
        const int Row = (std::clamp(Hint, 0, N - 1) + Step) % N;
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
        const QVariant V = KeyValue(Middle < Row ? Middle : Middle + 1, KeyNo);
        bool Ok = false;
        const qint64 Key = DbValue::IsNull(V) ? 0 : V.toLongLong(&Ok);
        if (!Ok)
            return -1;
        const std::optional<bool> Before = SortsBefore(Key);
        if (!Before)
            return -1;
        if (*Before)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}
