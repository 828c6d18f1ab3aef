#pragma once
// The program's pictures, drawn in code: the icon strip of tool bars and menus
// (24 x 24, chosen by index), the program icon and the splash picture.

#include <QIcon>
#include <QPixmap>

// Indices of the strip used by the main window and the grid windows.
enum TStripImage {
    siExit = 0,
    siGlossaryIndex = 1,
    siExpressions = 2,
    siMultiGlossarySearch = 3,
    siSortConf = 4,
    siOpenDatabase = 5,
    siNewDatabase = 6,
    siImport = 7,
    siConfiguration = 8,
    siPreviousVersion = 9,
    siCloseWindow = 10,
    siCascade = 11,
    siTileVertically = 12,
    siTileHorizontally = 13,
    siIncreaseColumnWidth = 14,
    siDecreaseColumnWidth = 15,
    siIncreaseRowHeight = 16,
    siDecreaseRowHeight = 17,
    siFind = 18,
    siFindAgain = 19,
    siResortGlossaries = 20,
    siExport = 21,
    siWord = 22,
    siExcel = 23,
    siText = 24,
    siSaveAs = 25,
    siFontStyles = 26,
    // Pictures of commands that share a picture number with another command.
    siPrint = 27,
    siRefresh = 28,
    siCopy = 29,
    siCut = 30,
    siPaste = 31,
    siStripCount = 32
};

// One picture of the strip; its disabled form is grey (each component the mean of the
// three) and faded by the style like every disabled icon.
QIcon StripIcon(int Index);
QIcon ProgramIcon();
// The splash picture, Size pixels.
QPixmap SplashPicture(const QSize &Size);
