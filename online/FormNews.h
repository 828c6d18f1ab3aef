#pragma once
// TfrmNews: the MDI child that shows the maker's news and version history, fetched
// once per window from the maker's FTP server on a worker thread and read by our own
// RTF reader. A failed fetch keeps whatever arrived and shows the error.

#include "ui/base/FormBase.h"

#include <QByteArray>
#include <QString>

class QTabWidget;
class QTextEdit;

inline const QString NewsFileName = QStringLiteral("QuovadrelUENews.rtf");
inline const QString VersionHistoryFileName = QStringLiteral("QuovadrelUEVersionHistory.rtf");

class TfrmNews : public TfrmBase {
    Q_OBJECT
public:
    TfrmNews();

    QTabWidget *PageControl1 = nullptr;
    QTextEdit *richNews = nullptr;
    QTextEdit *richVersionHistory = nullptr;

    void LoadNews();
    // The fetch has ended (loaded or failed).
    bool Loaded() const { return FLoadDone; }

signals:
    void LoadFinished();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *Key) override;

private:
    bool FLoadStarted = false;
    bool FLoadDone = false;
};

TfrmBase *CreateNewsWindow();
