#pragma once
// Changes glossaries through the Glossary Index's own table, as its grid and navigator
// do: a new row typed and posted, a name changed and posted, a row deleted after its
// question. The window is not activated (an edit pending in another window stays so).

#include <QString>

class TfrmGlossaryIndex;
class TScriptedDialogs;

// Adds the glossary Name with Language in slot 1; returns its number (0 when it failed).
qint64 AddGlossaryIn(TfrmGlossaryIndex *Index, const QString &Name, const QString &Language);
void RenameGlossaryIn(TfrmGlossaryIndex *Index, qint64 GlosNum, const QString &Name);
// The question is answered Yes.
void DeleteGlossaryIn(TfrmGlossaryIndex *Index, TScriptedDialogs &Dialogs, qint64 GlosNum);
