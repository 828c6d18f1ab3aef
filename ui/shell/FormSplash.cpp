#include "ui/shell/FormSplash.h"
#include "ui/shell/CommandLine.h"
#include "ui/base/ImageStrip.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>

TfrmSplash *frmSplash = nullptr;

namespace {

void WaitAndProcessEvents(int Milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(Milliseconds));
    QCoreApplication::processEvents();
}

// Platforms without windows on screen have no opacity and complain at every step.
bool OpacitySupported()
{
    const QString Platform = QGuiApplication::platformName();
    return Platform != QLatin1String("offscreen") && Platform != QLatin1String("minimal");
}

} // namespace

TfrmSplash::TfrmSplash(bool Fade)
    // A thin frame without title bar or buttons; not a splash-screen window type, which
    // window managers keep on top of the start-up questions.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint), Pause(WaitAndProcessEvents), FFade(Fade)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString());
    setWindowIcon(ProgramIcon());
    setFixedSize(501, 236);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setPixmap(SplashPicture(size()));
    if (const QScreen *S = QGuiApplication::primaryScreen())
        move(S->availableGeometry().center() - rect().center());
    if (FFade) {
        // No flash of the full picture before the fade begins.
        FOpacity = 0;
        if (OpacitySupported())
            setWindowOpacity(0.0);
    }
}

void TfrmSplash::SetOpacity(int Opacity)
{
    FOpacity = Opacity;
    if (OpacitySupported())
        setWindowOpacity(Opacity / 255.0);
    if (OnOpacity)
        OnOpacity(Opacity);
}

void TfrmSplash::FormActivate()
{
    if (FActivated || !FFade)
        return;
    FActivated = true;
    for (int Alpha = 0; Alpha <= 252; Alpha += 4) {
        SetOpacity(Alpha);
        Pause(1);
    }
    Pause(500);
    for (int Alpha = 252; Alpha >= 0; Alpha -= 4) {
        SetOpacity(Alpha);
        Pause(1);
    }
}

void ShowSplash(const QStringList &Arguments)
{
    FreeSplash();
    frmSplash = new TfrmSplash(!HasCommandLineSwitch(Arguments, QLatin1String(NoLogoSwitch)));
    frmSplash->show();
    QCoreApplication::processEvents();
    frmSplash->FormActivate();
}

void FreeSplash()
{
    delete frmSplash;
    frmSplash = nullptr;
}
