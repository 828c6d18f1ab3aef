#pragma once
// Commands of the parts above this library that the main window's menus run.

#include <QString>

#include <functional>

class TDatabase;
class TfrmBase;

// Commands of the import and export part, which lies above this library; its
// start-up installs them. Each works on the database it is given. An empty
// command does nothing.
struct TTransferCommands {
    std::function<void(TDatabase &)> ImportPreviousVersion;
    std::function<void(TDatabase &)> ImportFromTextFile;
    std::function<void(TDatabase &)> ExportToTextFile;
    std::function<void(TDatabase &)> ImportFromExcelFile;
    std::function<void(TDatabase &)> ImportFromWordFile;
    std::function<void(TDatabase &)> ExportToExcel;
    std::function<void(TDatabase &)> ExportToWord;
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
