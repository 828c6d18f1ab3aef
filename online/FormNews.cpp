/*
 * Shows two read-only tabs, news and version history, filled from two RTF files fetched over one
 * FTP session. FormShow starts the load once, on a zero-delay timer. LoadNews fetches and renders
 * each file in turn. FLoadDone with LoadFinished tells waiting code that the attempt is over.
 */
#include "FormNews.h"
#include "FormCheckForUpdates.h"
#include "FtpSession.h"
#include "RtfReader.h"

#include "data/MakerSettings.h"
#include "ui/base/FormMessage.h"
#include "ui/base/Guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QTextEdit *MakeViewer(QWidget *Parent, const char *Name)
{
    auto *E = new QTextEdit(Parent);
    E->setObjectName(QLatin1String(Name));
    // The viewers are read-only and take no pasted rich text. Text can be selected by mouse or
    // keyboard, but nothing else.
    E->setReadOnly(true);
    E->setAcceptRichText(false);
    E->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    E->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return E;
}

} // namespace

TfrmNews::TfrmNews() : TfrmBase(QStringLiteral("frmNews"))
{
    SetCaption(QStringLiteral("Quovadrel UE News"));
    ToolBarBase->hide();
    auto *Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(Client());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    richNews = MakeViewer(PageControl1, "richNews");
    richVersionHistory = MakeViewer(PageControl1, "richVersionHistory");
    PageControl1->addTab(richNews, QStringLiteral("News"));
    PageControl1->addTab(richVersionHistory, QStringLiteral("Version History"));
    Layout->addWidget(PageControl1);
    resize(560, 420);
}

void TfrmNews::FormCreate()
{
    TfrmBase::FormCreate();
    SetKeyPreview(true);
    PageControl1->setCurrentIndex(0);
}

void TfrmNews::FormShow()
{
    // FLoadStarted keeps a later show of the same window from fetching again.
    if (FLoadStarted)
        return;
    FLoadStarted = true;
    // Fetched after the window has appeared, so that it is seen while it waits.
    QTimer::singleShot(0, this, [this] {
        Guarded([this] {
            // The scope guard sets FLoadDone and emits LoadFinished whether LoadNews returns or
            // throws.
            const auto Done = qScopeGuard([this] {
                FLoadDone = true;
                emit LoadFinished();
            });
            LoadNews();
        });
    });
}

bool TfrmNews::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() != Qt::Key_Escape)
        return false;
    CloseWindow();
    return true;
}

void TfrmNews::LoadNews()
{
    const auto Wait =
        ShowPleaseWait(QStringLiteral("Connecting To News Server To Download News And Version History, Please Wait ..."));
    // Non-input events run so the please-wait message paints before the blocking connect.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TBusyScope Busy(this);
    try {
        TFtpSession Session(ReadFtpSettings());
        QByteArray News;
        RunFtpStep([&] { News = Session.Get(NewsFileName, true, MaxServerTextSize); });
        // News is rendered before the history is requested, so a failure on the second file leaves
        // the news shown.
        LoadRtf(News, richNews->document());
        QByteArray History;
        RunFtpStep([&] { History = Session.Get(VersionHistoryFileName, true, MaxServerTextSize); });
        LoadRtf(History, richVersionHistory->document());
    } catch (const Exception &E) {
        // Any Exception from the session, the transfers or the RTF reader is rethrown under the
        // news-server heading.
        throw Exception(QStringLiteral("Problem Connecting To News Server.\r\r") + E.Message());
    }
}

TfrmBase *CreateNewsWindow()
{
    return MakeMdiChild<TfrmNews>();
}
