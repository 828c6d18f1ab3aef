#pragma once
// The folder picker of the Word import and export.

#include <QString>

// Shows the folder picker titled Title, opened at StartFolder (one trailing "/"
// removed; a folder that does not exist or an empty one opens the picker at its
// default place). True and the chosen folder in Folder when the user chose one;
// false and an empty Folder when the picker was cancelled.
bool BrowseForFolder(const QString &Title, const QString &StartFolder, QString &Folder);
// StartFolder as the picker gets it: without one trailing "/" ("/" itself stays).
QString BrowseStartFolder(const QString &StartFolder);
