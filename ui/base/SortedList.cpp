#include "ui/base/SortedList.h"

#include <QCollator>
#include <QLocale>

namespace {
QCollator ListCollator(const QLocale &Locale)
{
    // The C locale has no collation of its own (Qt compares code points there):
    // its lists sort in the untailored order, which is English's.
    QCollator C(Locale.language() == QLocale::C ? QLocale(QLocale::English) : Locale);
    C.setCaseSensitivity(Qt::CaseInsensitive);
    return C;
}
} // namespace

int CompareListEntries(const QString &A, const QString &B)
{
    // Building a collator is costly: keep one for the user's locale of the moment.
    static QLocale CollatorLocale;
    static QCollator Collator = ListCollator(CollatorLocale);
    const QLocale Current;
    if (Current != CollatorLocale) {
        CollatorLocale = Current;
        Collator = ListCollator(Current);
    }
    const int R = Collator.compare(A, B);
    return R != 0 ? R : QString::compare(A, B);
}

bool TSortedListItem::operator<(const QListWidgetItem &Other) const
{
    return CompareListEntries(text(), Other.text()) < 0;
}
