#pragma once
// What happens to glossaries while a database is open, for the table objects and
// windows that hold one: a deleted glossary's number can be given to the next
// glossary made, so an object made for the old one must notice that the number no
// longer names its glossary.

#include <QHash>
#include <QObject>

class TGlossaryEvents : public QObject {
    Q_OBJECT
public:
    static TGlossaryEvents &Instance();

    // Counts up each time a glossary with this number is deleted; an object that
    // remembers the count it was made with knows whether its glossary still exists.
    quint64 Deletions(qint64 GlosNum) const { return FDeletions.value(GlosNum); }
    // The glossary's row and table are gone (the deletion is committed).
    void NotifyDeleted(qint64 GlosNum);

signals:
    void GlossaryDeleted(qint64 GlosNum);

private:
    QHash<qint64, quint64> FDeletions;
};
