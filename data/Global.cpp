/*
 * Case helpers that map each UTF-16 unit on its own, trimming that treats every unit up to U+0020
 * as blank, and the extension test that chooses the version-2 format.
 */
#include "Global.h"

QString UpperAscii(const QString &S)
{
    QString R = S;
    for (qsizetype I = 0; I < R.size(); ++I) {
        // Only a to z change; subtracting 32 gives A to Z, so letters such as 'é' stay as they
        // are.
        const char16_t C = R[I].unicode();
        if (C >= u'a' && C <= u'z')
            R[I] = QChar(char16_t(C - 32));
    }
    return R;
}

QString UpperPerUnit(const QString &S)
{
    QString R = S;
    for (qsizetype I = 0; I < R.size(); ++I)
        R[I] = QChar(QChar::toUpper(R[I].unicode()));
    return R;
}

QString TrimBlanks(const QString &S)
{
    qsizetype B = 0, E = S.size();
    // Tabs, line breaks and other control units count as blanks here, not just spaces.
    while (B < E && S[B].unicode() <= 0x20)
        ++B;
    while (E > B && S[E - 1].unicode() <= 0x20)
        --E;
    return S.mid(B, E - B);
}

QString TrimLeftBlanks(const QString &S)
{
    qsizetype B = 0;
    while (B < S.size() && S[B].unicode() <= 0x20)
        ++B;
    return S.mid(B);
}

QString TrimRightBlanks(const QString &S)
{
    qsizetype E = S.size();
    while (E > 0 && S[E - 1].unicode() <= 0x20)
        --E;
    return S.left(E);
}

bool IsSQLiteDatabase(const QString &FileName)
{
    const QString Name = UpperAscii(FileName);
    // The dot must come after the last slash. 'a/B.QvDl2' upper-cases to 'A/B.QVDL2' and matches,
    // while 'x.qvdl2/file' has no extension.
    const qsizetype Slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || Dot < Slash)
        return false;
    return Name.mid(Dot) == QLatin1String(".QVDL2");
}
