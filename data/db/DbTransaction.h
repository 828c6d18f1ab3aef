#pragma once
// A transaction as a scope: begun by the constructor (a savepoint when one is already
// open), written by Commit, rolled back when the scope ends uncommitted, as it does
// when an exception leaves it. A null connection makes the guard do nothing.

class TDbConnection;

class TDbTransaction {
public:
    explicit TDbTransaction(TDbConnection *Connection);
    ~TDbTransaction() { Rollback(); }
    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

    // Throws EDatabaseError when the work cannot be committed; it is then rolled back.
    void Commit();
    void Rollback() noexcept;
    bool Open() const { return FConnection != nullptr; }

private:
    TDbConnection *FConnection;
};
