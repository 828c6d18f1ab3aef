/*
 * Counts deletions per glossary number before signalling, so connected slots already see the new
 * count.
 */
#include "GlossaryEvents.h"

TGlossaryEvents &TGlossaryEvents::Instance()
{
    static TGlossaryEvents Events;
    return Events;
}

void TGlossaryEvents::NotifyDeleted(qint64 GlosNum)
{
    ++FDeletions[GlosNum];
    emit GlossaryDeleted(GlosNum);
}
