#pragma once
// Drives the Language Matchup dialog through its widgets, as the user does.

#include "ui/windows/FormLanguageMatchup.h"

#include <QListWidget>

#include <functional>

// The dialog shown in Host (the dialog itself or the modal window holding it).
TfrmLanguageMatchup *MatchupIn(QWidget *Host);
void ClickLine(QListWidget *List, int Row);
void ClickTool(TfrmLanguageMatchup *Dlg, QAction *A);
// Once the dialog comes up: Drive runs on it, then OK (or Cancel) is clicked.
void AnswerMatchup(std::function<void(TfrmLanguageMatchup *)> Drive, bool Ok = true);
