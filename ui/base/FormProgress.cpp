/*
 * Builds and drives the progress window: a stretching main bar, a fixed-height second bar and a
 * panel holding the Cancel button, all inside TfrmWait's client area. FormCreate resets both steps
 * to 1 and hides the second bar, and FormShow centres the window on its screen. StepIt and StepIt2
 * both go through StepBar, which advances the chosen bar by its own FStep entry. It then processes
 * pending events, so the bars repaint and a Cancel click is seen while work runs on the GUI
 * thread.
 */
#include "ui/base/FormProgress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

int SteppedPosition(int Position, int Step, int Minimum, int Maximum)
{
    // Summed in 64 bits so that a large Step cannot overflow before the range check. For example,
    // Position 95 with Step 10 in the range 0..100 gives 105, which is out of range, so the bar
    // restarts at 0.
    const qint64 Next = qint64(Position) + Step;
    if (Next > Maximum || Next < Minimum)
        return Minimum;
    return int(Next);
}

TfrmProgress::TfrmProgress() : TfrmWait(QStringLiteral("frmProgress"), QStringLiteral("frmProgress"))
{
    auto *L = new QVBoxLayout(Client());
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    ProgressBar1 = new QProgressBar(Client());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setMinimumHeight(37);
    ProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    L->addWidget(ProgressBar1, 1);
    ProgressBar2 = new QProgressBar(Client());
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setRange(0, 100);
    ProgressBar2->setValue(0);
    ProgressBar2->setFixedHeight(19);
    L->addWidget(ProgressBar2);
    Panel1 = new QWidget(Client());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(57);
    L->addWidget(Panel1);
    MakeCancelButton(Panel1, QRect(239, 12, 92, 37));

    resize(559, 167);
}

void TfrmProgress::FormCreate()
{
    TfrmWait::FormCreate();
    SetStep(1);
    SetStep2(1);
    SetShowSecondBar(false);
}

void TfrmProgress::FormShow()
{
    // screen() may be null before the window is placed; if there is no primary screen either, the
    // window stays where it is.
    const QScreen *Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (Screen)
        move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmProgress::SetMax(int N)
{
    ProgressBar1->setMaximum(N);
}

void TfrmProgress::SetStep(int N)
{
    FStep[0] = N;
}

void TfrmProgress::SetPosition(int N)
{
    ProgressBar1->setValue(qBound(ProgressBar1->minimum(), N, ProgressBar1->maximum()));
}

void TfrmProgress::SetMax2(int N)
{
    ProgressBar2->setMaximum(N);
}

void TfrmProgress::SetStep2(int N)
{
    FStep[1] = N;
}

void TfrmProgress::SetPosition2(int N)
{
    ProgressBar2->setValue(qBound(ProgressBar2->minimum(), N, ProgressBar2->maximum()));
}

void TfrmProgress::SetShowSecondBar(bool Value)
{
    ProgressBar2->setVisible(Value);
}

void TfrmProgress::StepBar(int Bar)
{
    // Any Bar other than 0 selects the second bar, but FStep[Bar] is indexed directly, so only 0
    // and 1 are valid.
    QProgressBar *B = Bar == 0 ? ProgressBar1 : ProgressBar2;
    B->setValue(SteppedPosition(B->value(), FStep[Bar], B->minimum(), B->maximum()));
    QCoreApplication::processEvents();
}

void TfrmProgress::StepIt()
{
    StepBar(0);
}

void TfrmProgress::StepIt2()
{
    StepBar(1);
}
