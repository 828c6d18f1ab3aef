#pragma once
// Copy, cut and paste of whole glossaries in the Glossary Index. Copy Glossary and
// Cut Glossary only note the current glossary; Paste Glossary adds every expression
// of the noted glossary to the current one, its languages matched through the
// Language Matchup dialog, under a progress window whose Cancel stops the run, and
// deletes a cut glossary once the run has ended (after the glossary table's own
// question).
//
// During the run the Glossary Index is busy (it refuses to close, so the database
// cannot be closed either) while other windows stay usable. On version 2 the posts
// go into the database in transactions that are committed before each message pump:
// no other window ever works inside one, and a failure keeps the rows posted so far.

class TfrmGlossaryIndex;

namespace GlossaryPaste {

enum TClipboardMode : int { cmNothing = 0, cmCopied = 1, cmCut = 2 };

// Copy Glossary (Mode cmCopied) and Cut Glossary (cmCut): notes the current glossary.
void NoteGlossary(TfrmGlossaryIndex &Window, TClipboardMode Mode);
// Paste Glossary into the glossary of the window's current row.
void PasteGlossary(TfrmGlossaryIndex &Window);
// True while a paste runs.
bool Running();

// Longest time, in milliseconds, between two message pumps of the run; the posts
// in between share one transaction on version 2. 0 pumps after every row.
extern int PumpIntervalMs;

} // namespace GlossaryPaste
