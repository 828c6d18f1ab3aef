#pragma once
// Exception classes of the program. Every failure is an Exception carrying its
// message; EAbort is the silent abort that no handler shows.

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(const QString &Msg) : FMessage(Msg), FWhat(Msg.toUtf8().toStdString()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FWhat.c_str(); }

private:
    QString FMessage;
    std::string FWhat;
};

// The silent abort: stops a post, delete, insert or command without a second message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Errors of the data-access layer (SQL errors, missing fields and parameters, state errors).
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const QString &Msg, bool Damage = false) : Exception(Msg), FDamage(Damage) {}
    // Whether SQLite said that the database file is damaged; any other error may pass
    // (a busy or locked file, a failed read of the disk, no memory, an interrupt).
    bool Damage() const noexcept { return FDamage; }

private:
    bool FDamage;
};

// A text that does not convert to the wanted type.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A value that cannot be read as the wanted type (e.g. a blob read as text).
class EVariantTypeCastError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] inline void Abort() { throw EAbort(); }
