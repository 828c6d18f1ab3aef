#pragma once
// Sorted list boxes order their entries as the platform's do: without regard to
// letter case, in the user's locale. QListWidget on its own compares code units,
// which puts "Zebra" before "apple" and accented initials last.

#include <QListWidgetItem>
#include <QString>

// Negative, 0 or positive as A sorts before, with or after B. Texts that differ only
// in letter case keep a fixed order among themselves.
int CompareListEntries(const QString &A, const QString &B);

// The entry of a sorted QListWidget.
class TSortedListItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem &Other) const override;
};
