#pragma once
// Values of the data-access layer are QVariants with one rule: SQL NULL is an
// invalid QVariant, and nothing else is. A QVariant holding a QString is text,
// even when that QString happens to be a null QString; it is bound as ''.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace DbValue {

inline QVariant Null() { return QVariant(); }

inline bool IsNull(const QVariant &V) { return !V.isValid() || V.isNull(); }

// A non-null empty string (QSQLITE binds a null QString as SQL NULL).
inline QString EmptyText() { return QStringLiteral(""); }

inline QString NonNull(const QString &S) { return S.isNull() ? EmptyText() : S; }

inline QVariant Text(const QString &S) { return QVariant(NonNull(S)); }

// Normalises a value read from Qt Sql: any null variant becomes the one NULL.
inline QVariant FromSql(const QVariant &V) {
    if (IsNull(V))
        return QVariant();
    if (V.typeId() == QMetaType::QString)
        return QVariant(NonNull(V.toString()));
    return V;
}

// The value handed to QSqlQuery: NULL stays NULL, every text stays text.
inline QVariant ToSql(const QVariant &V) {
    if (IsNull(V))
        return QVariant(QMetaType::fromType<QString>());
    if (V.typeId() == QMetaType::QString)
        return QVariant(NonNull(V.toString()));
    if (V.typeId() == QMetaType::Bool)
        return QVariant(V.toBool() ? 1 : 0);
    return V;
}

// NULL-aware equality used to decide which columns a post writes.
inline bool SameValue(const QVariant &A, const QVariant &B) {
    const bool NA = IsNull(A), NB = IsNull(B);
    if (NA || NB)
        return NA == NB;
    const int TA = A.typeId(), TB = B.typeId();
    if (TA == QMetaType::QString || TB == QMetaType::QString) {
        if (TA != TB)
            return false;
        return A.toString() == B.toString();
    }
    if (TA == QMetaType::QByteArray || TB == QMetaType::QByteArray)
        return TA == TB && A.toByteArray() == B.toByteArray();
    if (TA == QMetaType::Double || TB == QMetaType::Double || TA == QMetaType::Float || TB == QMetaType::Float)
        return A.toDouble() == B.toDouble();
    return A.toLongLong() == B.toLongLong();
}

} // namespace DbValue
