#pragma once
// Commands of the parts above this library that the main window's menus run.

#include <QString>

#include <functional>

class TfrmBase;

// Commands of the import and export part, which lies above this library; its
// start-up installs them. An empty command does nothing.
struct TTransferCommands {
    std::function<void()> ImportPreviousVersion;
    std::function<void()> ImportFromTextFile;
    std::function<void()> ExportToTextFile;
    std::function<void()> ImportFromExcelFile;
    std::function<void()> ImportFromWordFile;
    std::function<void()> ExportToExcel;
    std::function<void()> ExportToWord;
};
extern TTransferCommands TransferCommands;

// Commands of the online part (mail, updates, upload, news), installed by its start-up.
struct TOnlineCommands {
    std::function<void()> SendEmail;
    std::function<void()> CheckForUpdates;
    std::function<void(const QString &DatabaseFile)> UploadDatabase;
    std::function<TfrmBase *()> CreateNews;
};
extern TOnlineCommands OnlineCommands;
