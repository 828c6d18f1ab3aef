/*
 * Strips one trailing "/" from the start folder, drops a folder that does not exist, and treats an
 * empty answer from the UserDialogs picker as a cancel.
 */
#include "ui/base/FolderBrowser.h"

#include "data/Dialogs.h"

#include <QFileInfo>

QString BrowseStartFolder(const QString &StartFolder)
{
    // The size check keeps "/" itself as it is.
    if (StartFolder.size() > 1 && StartFolder.endsWith(QLatin1Char('/')))
        return StartFolder.left(StartFolder.size() - 1);
    return StartFolder;
}

bool BrowseForFolder(const QString &Title, const QString &StartFolder, QString &Folder)
{
    Folder.clear();
    QString Start = BrowseStartFolder(StartFolder);
    if (!Start.isEmpty() && !QFileInfo(Start).isDir())
        Start.clear();
    const QString Chosen = UserDialogs()->BrowseFolder(Title, Start);
    if (Chosen.isEmpty())
        return false;
    Folder = Chosen;
    return true;
}
