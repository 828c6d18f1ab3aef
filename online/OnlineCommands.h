#pragma once
// The main window's Help commands of the online part. InstallOnlineCommands hands
// them to the main window.

void ShowSendEmailDialog();
void ShowCheckForUpdatesDialog();
void InstallOnlineCommands();
