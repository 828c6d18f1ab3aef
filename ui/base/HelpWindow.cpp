/*
 * Serves the help topics compiled into the resources and shows them in a single window that lives
 * until it is closed. HelpTopicUrl maps context numbers to topic files, and HelpContents reads the
 * link list of the index page. THelpBrowser refuses any URL outside qrc:/help/, and THelpWindow
 * pairs a contents list with that browser. ShowContext creates the window on first use, re-parents
 * it to the active modal dialog or to the host's owner window, and opens the topic. TopicChanged
 * keeps the title and the list selection in step with the browser.
 */
#include "ui/base/HelpWindow.h"
#include "ui/base/ImageStrip.h"
#include "ui/base/WindowHost.h"
#include "ui/base/WindowPlace.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>

static void InitHelpResources()
{
    // The topics live in a static library: register them before the first look-up.
    static const bool Done = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    Q_UNUSED(Done);
}

namespace {

const QString TopicRoot = QStringLiteral("qrc:/help/");

bool IsHelpTopic(const QUrl &Url)
{
    return Url.scheme() == QLatin1String("qrc") && Url.path().startsWith(QLatin1String("/help/"));
}

QString ResourcePath(const QUrl &Url)
{
    // Turns the qrc URL path into a resource file path; for example, qrc:/help/x.html gives
    // :/help/x.html.
    return QLatin1Char(':') + Url.path();
}

QPointer<THelpWindow> &HelpWindowInstance()
{
    // QPointer clears itself when the window, which is deleted on close, goes away, so Instance()
    // then returns nullptr.
    static QPointer<THelpWindow> Window;
    return Window;
}

} // namespace

QUrl HelpTopicUrl(int Context)
{
    static const QList<QPair<int, QString>> Topics = {
        {10, QStringLiteral("main-window.html")},
        {20, QStringLiteral("glossary-index.html")},
        {30, QStringLiteral("expressions.html")},
        {40, QStringLiteral("multi-glossary-search.html")},
        {50, QStringLiteral("search-and-sort-configurations.html")},
        {60, QStringLiteral("configuration.html")},
        {70, QStringLiteral("import.html")},
        {80, QStringLiteral("export.html")},
        {90, QStringLiteral("send-email.html")},
        {100, QStringLiteral("check-for-updates.html")},
        {110, QStringLiteral("upload-database.html")},
        {130, QStringLiteral("font-styles.html")},
        {140, QStringLiteral("news.html")},
    };
    for (const auto &Topic : Topics)
        if (Topic.first == Context)
            return QUrl(TopicRoot + Topic.second);
    // An unknown context falls back to the first entry in the table, the topic for context 10.
    return QUrl(TopicRoot + Topics.first().second);
}

QUrl HelpContentsUrl()
{
    return QUrl(TopicRoot + QStringLiteral("index.html"));
}

QList<QPair<QString, QUrl>> HelpContents()
{
    InitHelpResources();
    QFile Index(ResourcePath(HelpContentsUrl()));
    // A missing index page gives an empty list, without even the Contents entry.
    if (!Index.open(QIODevice::ReadOnly))
        return {};
    const QString Html = QString::fromUtf8(Index.readAll());
    QList<QPair<QString, QUrl>> Entries;
    Entries.append({QStringLiteral("Contents"), HelpContentsUrl()});
    // Only list items of exactly this form become entries. Capture 1 is the href and capture 2 is
    // the title, and relative hrefs are resolved against the index URL.
    static const QRegularExpression Link(QStringLiteral("<li><a href=\"([^\"]+)\">([^<]+)</a></li>"));
    for (auto It = Link.globalMatch(Html); It.hasNext();) {
        const auto M = It.next();
        Entries.append({M.captured(2), HelpContentsUrl().resolved(QUrl(M.captured(1)))});
    }
    return Entries;
}

THelpBrowser::THelpBrowser(QWidget *Parent) : QTextBrowser(Parent)
{
    setOpenExternalLinks(false);
    setOpenLinks(true);
}

QVariant THelpBrowser::loadResource(int Type, const QUrl &Name)
{
    // A relative name is resolved against the current page, so the topic check sees the full qrc
    // URL.
    const QUrl Url = Name.isRelative() ? source().resolved(Name) : Name;
    if (!IsHelpTopic(Url))
        return {};
    return QTextBrowser::loadResource(Type, Url);
}

void THelpBrowser::doSetSource(const QUrl &Url, QTextDocument::ResourceType Type)
{
    const QUrl Resolved = Url.isRelative() ? source().resolved(Url) : Url;
    // Links outside the help topics are dropped, and the current page stays.
    if (IsHelpTopic(Resolved))
        QTextBrowser::doSetSource(Resolved, Type);
}

THelpWindow::THelpWindow()
{
    InitHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ProgramIcon());

    auto *Split = new QSplitter(this);
    FContents = new QListWidget(Split);
    FContents->setObjectName(QStringLiteral("HelpContents"));
    for (const auto &Entry : HelpContents()) {
        auto *Item = new QListWidgetItem(Entry.first, FContents);
        Item->setData(Qt::UserRole, Entry.second);
    }
    FBrowser = new THelpBrowser(Split);
    FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    Split->setStretchFactor(1, 1);
    // Widens the list to its widest title, plus both frames and a margin of 8 pixels.
    FContents->setMinimumWidth(FContents->sizeHintForColumn(0) + 2 * FContents->frameWidth() + 8);
    Split->setSizes({FContents->minimumWidth(), 560});

    auto *Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Split);

    connect(FContents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *Item) { ShowTopic(Item->data(Qt::UserRole).toUrl()); });
    connect(FContents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { ShowTopic(Item->data(Qt::UserRole).toUrl()); });
    // historyChanged fires on each navigation, so the title and the selection follow the browser
    // whether a link or the list moved it.
    connect(FBrowser, &QTextBrowser::historyChanged, this, [this] { TopicChanged(); });

    resize(820, 560);
    CentreOnScreen(this);
}

THelpWindow *THelpWindow::Instance()
{
    return HelpWindowInstance();
}

bool THelpWindow::Holds(const QWidget *W)
{
    const THelpWindow *Help = Instance();
    // isAncestorOf() stops at window boundaries: walk the parents across them.
    for (; Help && W; W = W->parentWidget())
        if (W == Help)
            return true;
    return false;
}

THelpWindow *THelpWindow::ShowContext(int Context)
{
    // A modal dialog blocks every window but its own, so the help of a modal dialog
    // belongs to that dialog; any other help belongs to the main window.
    QWidget *Owner = QApplication::activeModalWidget();
    if (!Owner && WindowHost())
        Owner = WindowHost()->OwnerWindow();
    QPointer<THelpWindow> &Window = HelpWindowInstance();
    if (!Window)
        Window = new THelpWindow;
    // A window inside the help window cannot own it: that would make the help window its own ancestor.
    if (Window->parentWidget() != Owner && !Holds(Owner)) {
        // setParent also hides the widget, so the geometry is saved and restored around it, and
        // show() below makes the window visible again.
        const QRect Where = Window->geometry();
        Window->setParent(Owner, Qt::Window);
        Window->setGeometry(Where);
    }
    Window->ShowTopic(HelpTopicUrl(Context));
    Window->show();
    Window->raise();
    Window->activateWindow();
    return Window;
}

void THelpWindow::ShowTopic(const QUrl &Topic)
{
    FBrowser->setSource(Topic);
}

void THelpWindow::TopicChanged()
{
    const QString Title = FBrowser->documentTitle();
    setWindowTitle(Title.isEmpty() ? QStringLiteral("Quovadrel UE Help")
                                   : QStringLiteral("Quovadrel UE Help - ") + Title);
    // The fragment is dropped so that an anchor within a topic still selects that topic's list
    // entry.
    const QUrl Now = FBrowser->source().adjusted(QUrl::RemoveFragment);
    for (int I = 0; I < FContents->count(); ++I)
        if (FContents->item(I)->data(Qt::UserRole).toUrl() == Now) {
            FContents->setCurrentRow(I);
            return;
        }
    // A topic that is not in the list clears the selection.
    FContents->clearSelection();
}
