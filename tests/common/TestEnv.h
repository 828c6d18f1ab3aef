#pragma once
// Test environment: private HOME, XDG folders and settings; scripted dialogs.

#include "data/Dialogs.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <QtTest>

// Points HOME, XDG folders, QStandardPaths and QSettings at a private folder.
void SetUpTestEnvironment();
QString TestHome();
// The user's documents folder in that environment, with a trailing slash.
QString DocumentsFolder();

// Writes Bytes to the file Path (failing the test when it cannot).
void WriteFile(const QString &Path, const QByteArray &Bytes);
// Whether the process Pid still exists (a zombie counts).
bool ProcessExists(qint64 Pid);
// The bytes of the file Path; "<missing>" when it cannot be read.
QByteArray ReadFile(const QString &Path);
// The message of the Exception Body throws; empty when it throws none.
QString ErrorOf(const std::function<void()> &Body);

// A scripted answer to one expected question.
struct TExpectedQuestion {
    QString Text;          // exact text, CRs included; empty = any text
    int Answer = mrOk;
    int DlgType = -1;      // -1 = any
    TMsgDlgButtons Buttons = 0; // 0 = any
    int DefaultButton = -2; // -2 = any
};

class TScriptedDialogs : public IUserDialogs {
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;

    void Expect(const QString &Text, int Answer, TMsgDlgButtons Buttons = 0, int DefaultButton = -2, int DlgType = -1);
    void ExpectFileName(const QString &Answer) { FFileAnswers << Answer; }
    // Questions asked so far (texts).
    QStringList Asked;
    // Called with each message as it is asked, before it is answered.
    std::function<void(const QString &)> OnAsked;
    QStringList OpenedDocuments;
    // Fails the current test when expected questions are left over; clears the script.
    void VerifyDone();
    bool Failed() const { return FFailed; }

    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int DefaultButton,
                   int HelpCtx) override;
    bool OpenDocument(const QString &FileName) override;
    QString OpenFileName(const QString &Title, const QString &Folder, const QString &Filter) override;
    QString SaveFileName(const QString &Title, const QString &Folder, const QString &FileName,
                         const QString &Filter) override;
    QString BrowseFolder(const QString &Title, const QString &Folder) override;

private:
    QList<TExpectedQuestion> FQueue;
    QStringList FFileAnswers;
    bool FFailed = false;
};

// How long a modal window may take to come up, even on a loaded machine: a test that
// waits for one gives up after that, so that a failing test ends.
constexpr int ModalPatience = 60000;
// Runs Body once a modal window is up (polling every 5 ms); gives up after ModalPatience.
void WhenModal(std::function<void(QWidget *)> Body);
// Timers of a test that must not outlive it; DropModalTimers deletes those still pending.
void TrackModalTimer(QTimer *Timer);
void DropModalTimers();

// Ends the test program with a failure when the code of its lifetime has not returned
// after Seconds: a hang in the GUI thread that no event loop can time out. OnHang runs
// first, from another thread (it ends what the test started, by process id).
class THangGuard {
public:
    THangGuard(const QString &What, int Seconds, std::function<void()> OnHang = {});
    ~THangGuard();
    THangGuard(const THangGuard &) = delete;
    THangGuard &operator=(const THangGuard &) = delete;

private:
    std::mutex FLock;
    std::condition_variable FReturned;
    bool FDone = false;
    std::thread FWatch;
};

// The widgets of type T that exist now, windows of their own or inside another (a
// form shown modally sits in its host).
template <class T> QList<T *> LiveWidgets()
{
    QList<T *> Found;
    for (QWidget *W : QApplication::allWidgets())
        if (auto *Typed = qobject_cast<T *>(W))
            Found << Typed;
    return Found;
}
// The widgets of type T still there once pending deleteLater requests have been carried out.
template <class T> QList<T *> WidgetsLeft()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return LiveWidgets<T>();
}

// Closes every menu that is open (a context menu left up by a test).
void CloseOpenMenus();
// The texts of the actions of W (a menu or a menu bar), in order.
QStringList ActionTexts(const QWidget *W);

// A key press, and a text typed key by key, sent to the focused widget as the user does.
void PressKey(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier);
void TypeText(const QString &Text);

// From now on, checks every change that the grid models under Root report against
// Qt's model rules (a failure fails the running test); each model is watched once.
void WatchGridModels(QObject *Root);

// Collects, while it lives, the warnings Qt gives when a view is handed a cell editor
// it no longer keeps (commitData or closeEditor "called with an editor that does not
// belong to this view") or is asked to edit a cell it no longer has ("edit: index was
// invalid", "edit: editing failed"); every message goes on to the handler before it.
class TStrayEditorWarnings {
public:
    TStrayEditorWarnings();
    ~TStrayEditorWarnings();
    TStrayEditorWarnings(const TStrayEditorWarnings &) = delete;
    TStrayEditorWarnings &operator=(const TStrayEditorWarnings &) = delete;
    QStringList Seen;

private:
    QtMessageHandler FPrevious;
    TStrayEditorWarnings *FOuter;
};

// Runs a QtTest object after setting up the environment.
#define QV_TEST_MAIN(TestObject)                                                                                       \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        SetUpTestEnvironment();                                                                                        \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#define QV_TEST_MAIN_CORE(TestObject)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        SetUpTestEnvironment();                                                                                        \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
