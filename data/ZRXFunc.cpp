/*
 * Small text, file and version helpers that work only on their arguments, except ExecuteFile,
 * which hands the file to the object UserDialogs returns.
 */
#include "ZRXFunc.h"
#include "Global.h"

#include <QFileInfo>

void Split(const QString &Text, QStringList &List, const QString &Delimiter, bool Clear)
{
    if (Clear)
        List.clear();
    if (Delimiter.isEmpty())
        return;
    // Only the first character of Delimiter splits. A delimiter is appended when it is missing, so
    // the last piece is emitted: "a,,b" gives "a", "", "b", and "a,b," gives just "a", "b".
    const QChar D = Delimiter.at(0);
    QString T = Text;
    if (!IsBlank(T) && !T.endsWith(D))
        T += D;
    qsizetype Start = 0;
    for (qsizetype P = T.indexOf(D); P >= 0; P = T.indexOf(D, Start)) {
        List << T.mid(Start, P - Start);
        Start = P + 1;
    }
}

void SplitWide(const QString &Text, QStringList &List, const QString &Delimiter, bool Clear)
{
    Split(Text, List, Delimiter, Clear);
}

QString SafeFileName(const QString &Name)
{
    QString R = Name;
    for (const QChar C : QStringLiteral("/\\:*?\"<>|"))
        R.replace(C, QLatin1Char(' '));
    return R;
}

bool ExecuteFile(const QString &FileName)
{
    return UserDialogs()->OpenDocument(FileName);
}

qint64 GetFileSizeByName(const QString &FileName)
{
    const QFileInfo Info(FileName);
    return Info.isFile() ? Info.size() : 0;
}

QString PadLeftW(const QString &S, int Len, QChar PadChar)
{
    if (S.size() >= Len)
        return S;
    return QString(Len - S.size(), PadChar) + S;
}

QString MidStrW(const QString &S, int Start, int Count)
{
    // A Start below 1 counts as 1, and a Start past the end gives an empty string: ("abcdef", 2,
    // 3) gives "bcd".
    const qsizetype From = qMax(Start, 1) - 1;
    if (From >= S.size())
        return QStringLiteral("");
    return Count <= 0 ? S.mid(From) : S.mid(From, Count);
}

double VersionToNumber(const QString &Version)
{
    QStringList Pieces;
    Split(Version, Pieces, QStringLiteral("."), true);
    double Sum = 0;
    double Scale = 1;
    for (const QString &Piece : std::as_const(Pieces)) {
        bool Ok = false;
        const int N = Piece.toInt(&Ok);
        if (!Ok)
            throw EConvertError(QStringLiteral("'") + Piece + QStringLiteral("' is not a valid integer value"));
        // Each piece weighs a hundredth of the one before it: "3.5" gives 3 + 5/100 = 3.05.
        Sum += N / Scale;
        Scale *= 100;
    }
    return Sum;
}
