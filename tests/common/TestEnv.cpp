#include "TestEnv.h"

#include "data/db/Exceptions.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {
// Allocated once and never deleted, so the folder and the environment variables pointing into it
// stay valid until the process ends.
QTemporaryDir *Home = nullptr;
}

void SetUpTestEnvironment()
{
    // A second call keeps the first folder, so HOME does not move in the middle of a run.
    if (Home)
        return;
    Home = new QTemporaryDir(); // lives for the whole test run
    const QString H = Home->path();
    QDir(H).mkpath(QStringLiteral("config"));
    QDir(H).mkpath(QStringLiteral("data"));
    QDir(H).mkpath(QStringLiteral("cache"));
    QDir(H).mkpath(QStringLiteral("Documents"));
    qputenv("HOME", H.toUtf8());
    qputenv("XDG_CONFIG_HOME", (H + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (H + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (H + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (H + QStringLiteral("/Documents")).toUtf8());
    // A platform set from outside is kept; otherwise offscreen lets GUI tests run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Both formats in both scopes point into the temporary folder, so no settings are read from or
    // written to the user's real ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, H + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, H + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, H + QStringLiteral("/system-settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, H + QStringLiteral("/system-settings"));
}

QString TestHome()
{
    return Home ? Home->path() : QString();
}

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/');
}

void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile F(Path);
    // QVERIFY returns from the function on failure, so the write is skipped after a failed open.
    QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(F.write(Bytes), Bytes.size());
}

bool ProcessExists(qint64 Pid)
{
    // Signal 0 only tests whether the process exists. An error other than ESRCH, such as EPERM,
    // still means it exists, so only ESRCH counts as gone.
    return Pid > 0 && (::kill(pid_t(Pid), 0) == 0 || errno != ESRCH);
}

QByteArray ReadFile(const QString &Path)
{
    QFile F(Path);
    // A fixed marker instead of empty bytes, so a missing file differs from an empty one in a
    // comparison.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

QString ErrorOf(const std::function<void()> &Body)
{
    try {
        // Only the program's Exception becomes a message; other exceptions propagate to the
        // caller.
        Body();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QString();
}

TScriptedDialogs::TScriptedDialogs()
{
    SetUserDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs()
{
    // The global handler is cleared only if it is still this object, so a handler installed since
    // then is left in place.
    if (UserDialogs() == this)
        SetUserDialogs(nullptr);
}

void TScriptedDialogs::Expect(const QString &Text, int Answer, TMsgDlgButtons Buttons, int DefaultButton, int DlgType)
{
    TExpectedQuestion Q;
    Q.Text = Text;
    Q.Answer = Answer;
    Q.Buttons = Buttons;
    Q.DefaultButton = DefaultButton;
    Q.DlgType = DlgType;
    FQueue << Q;
}

static QString Visible(QString S)
{
    return S.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

int TScriptedDialogs::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                                 int)
{
    // Every question is recorded before matching, unexpected ones included.
    Asked << Msg;
    if (OnAsked)
        OnAsked(Msg);
    if (FQueue.isEmpty()) {
        FFailed = true;
        qWarning("Unexpected question: %s", qPrintable(Visible(Msg)));
        // The test carries on; the failure stays in FFailed until VerifyDone reports it.
        return EscapeResult(Buttons);
    }
    const TExpectedQuestion Q = FQueue.takeFirst();
    bool Ok = true;
    // An empty text, zero buttons, default -2 or type -1 matches anything. The scripted answer is
    // returned even when a field differs.
    if (!Q.Text.isEmpty() && Q.Text != Msg)
        Ok = false;
    if (Q.Buttons && Q.Buttons != Buttons)
        Ok = false;
    if (Q.DefaultButton != -2 && Q.DefaultButton != DefaultButton)
        Ok = false;
    if (Q.DlgType != -1 && Q.DlgType != int(DlgType))
        Ok = false;
    if (!Ok) {
        FFailed = true;
        qWarning("Question differs.\n  expected: %s (buttons %u, default %d, type %d)\n  asked:    %s (buttons %u, default %d, type %d)",
                 qPrintable(Visible(Q.Text)), Q.Buttons, Q.DefaultButton, Q.DlgType, qPrintable(Visible(Msg)), Buttons,
                 DefaultButton, int(DlgType));
    }
    return Q.Answer;
}

void TScriptedDialogs::VerifyDone()
{
    // Leftover texts are gathered before the queue is cleared, so the script starts empty for the
    // next test even if this check fails.
    const bool Left = !FQueue.isEmpty();
    QStringList LeftTexts;
    for (const auto &Q : FQueue)
        LeftTexts << Visible(Q.Text);
    FQueue.clear();
    FFileAnswers.clear();
    const bool WasFailed = FFailed;
    FFailed = false;
    // State is reset before the checks because QVERIFY2 returns at the first failure.
    QVERIFY2(!WasFailed, "a question was unexpected or differed (see warnings)");
    QVERIFY2(!Left, qPrintable(QStringLiteral("expected questions not asked: ") + LeftTexts.join(QStringLiteral(" | "))));
}

bool TScriptedDialogs::OpenDocument(const QString &FileName)
{
    OpenedDocuments << FileName;
    return true;
}

QString TScriptedDialogs::OpenFileName(const QString &, const QString &, const QString &)
{
    // Open, save and folder requests all draw from one first-in-first-out list; when it is empty
    // they get an empty string.
    return FFileAnswers.isEmpty() ? QString() : FFileAnswers.takeFirst();
}

QString TScriptedDialogs::SaveFileName(const QString &, const QString &, const QString &, const QString &)
{
    return FFileAnswers.isEmpty() ? QString() : FFileAnswers.takeFirst();
}

QString TScriptedDialogs::BrowseFolder(const QString &, const QString &)
{
    return FFileAnswers.isEmpty() ? QString() : FFileAnswers.takeFirst();
}

namespace {
QList<QPointer<QTimer>> PendingModalTimers;
}

void TrackModalTimer(QTimer *Timer)
{
    PendingModalTimers << Timer;
}

void DropModalTimers()
{
    // A QPointer turns null once its timer has deleted itself, and deleting null does nothing, so
    // timers that already fired are skipped.
    for (const QPointer<QTimer> &T : std::as_const(PendingModalTimers))
        delete T.data();
    PendingModalTimers.clear();
}

void WhenModal(std::function<void(QWidget *)> Body)
{
    // Parented to the application, so the timer outlives the caller's scope. The deadline is
    // captured when WhenModal is called, so the ModalPatience countdown starts then.
    auto *Timer = new QTimer(qApp);
    const QDeadlineTimer GiveUp(ModalPatience);
    QObject::connect(Timer, &QTimer::timeout, Timer, [Timer, Body, GiveUp] {
        QWidget *M = QApplication::activeModalWidget();
        // Only a visible modal widget counts. The timer is stopped before Body runs, so Body runs
        // once even if it starts an event loop of its own.
        if (M && M->isVisible()) {
            Timer->stop();
            Timer->deleteLater();
            Body(M);
        } else if (GiveUp.hasExpired()) {
            Timer->stop();
            Timer->deleteLater();
        }
    });
    Timer->start(5);
    TrackModalTimer(Timer);
}

THangGuard::THangGuard(const QString &What, int Seconds, std::function<void()> OnHang)
{
    // The predicate guards against spurious wakeups and against a notify that arrives before the
    // wait begins.
    FWatch = std::thread([this, Text = What.toLocal8Bit(), Seconds, OnHang = std::move(OnHang)] {
        std::unique_lock<std::mutex> Lock(FLock);
        if (FReturned.wait_for(Lock, std::chrono::seconds(Seconds), [this] { return FDone; }))
            return;
        std::fprintf(stderr, "FAIL!  : %s did not return: the program hangs\n", Text.constData());
        std::fflush(stderr);
        if (OnHang)
            OnHang();
        // _Exit ends the process at once, running no destructors or exit handlers.
        std::_Exit(1);
    });
}

THangGuard::~THangGuard()
{
    {
        std::lock_guard<std::mutex> Lock(FLock);
        // FDone is set under the lock so the watcher cannot miss it between its check and its
        // wait; join then waits for the thread to finish.
        FDone = true;
    }
    FReturned.notify_all();
    FWatch.join();
}

void CloseOpenMenus()
{
    for (QWidget *W : QApplication::topLevelWidgets())
        if (auto *M = qobject_cast<QMenu *>(W); M && M->isVisible())
            M->close();
}

QStringList ActionTexts(const QWidget *W)
{
    QStringList R;
    for (const QAction *A : W->actions())
        R << A->text();
    return R;
}

void PressKey(int K, Qt::KeyboardModifiers Mods)
{
    QWidget *Target = QApplication::focusWidget();
    QVERIFY(Target);
    QTest::keyClick(Target, Qt::Key(K), Mods);
}

void TypeText(const QString &Text)
{
    for (QChar C : Text) {
        // The focused widget is looked up for every key, so later keys follow focus changes caused
        // by earlier ones.
        QWidget *Target = QApplication::focusWidget();
        QVERIFY(Target);
        // QChar::toLatin1 gives 0 for characters outside Latin-1, so only Latin-1 text is typed as
        // written.
        QTest::keyClick(Target, C.toLatin1());
    }
}

namespace {
TStrayEditorWarnings *CollectingWarnings = nullptr;
QtMessageHandler HandlerBeforeWarnings = nullptr;

void CollectStrayEditorWarning(QtMsgType Type, const QMessageLogContext &Context, const QString &Message)
{
    // Messages are matched by substring against these three texts.
    static const QLatin1String Marks[] = {QLatin1String("an editor that does not belong to this view"),
                                          QLatin1String("edit: index was invalid"), QLatin1String("edit: editing failed")};
    if (CollectingWarnings && std::any_of(std::begin(Marks), std::end(Marks), [&](QLatin1String M) { return Message.contains(M); }))
        CollectingWarnings->Seen << Message;
    // Every message, matched or not, goes on to the handler that was in place before the outermost
    // collector.
    if (HandlerBeforeWarnings)
        HandlerBeforeWarnings(Type, Context, Message);
}
} // namespace

// Collectors nest: each remembers the one before it, only the outermost saves the prior handler,
// and matches go to the innermost.
TStrayEditorWarnings::TStrayEditorWarnings() : FOuter(CollectingWarnings)
{
    FPrevious = qInstallMessageHandler(CollectStrayEditorWarning);
    if (!FOuter)
        HandlerBeforeWarnings = FPrevious;
    CollectingWarnings = this;
}

TStrayEditorWarnings::~TStrayEditorWarnings()
{
    CollectingWarnings = FOuter;
    // Restoring FPrevious hands the message handler back in the reverse order of construction.
    qInstallMessageHandler(FPrevious);
}

void WatchGridModels(QObject *Root)
{
    if (!Root)
        return;
    for (QAbstractItemModel *M : Root->findChildren<QAbstractItemModel *>()) {
        // Models are picked by class name through inherits. The qvWatched property keeps a model
        // from getting a second tester when this runs again on the same root.
        if (!M->inherits("TDbGridModel") || M->property("qvWatched").toBool())
            continue;
        M->setProperty("qvWatched", true);
        // The tester is a child of the model, so it is deleted along with the model.
        new QAbstractItemModelTester(M, QAbstractItemModelTester::FailureReportingMode::QtTest, M);
    }
}
