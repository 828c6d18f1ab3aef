#pragma once
// TfrmProgress: two progress bars and an optional Cancel button for a long
// operation on the GUI thread. The caller creates it (MakeForm), sets the caption,
// the bars' maximum, step and position and SetCancelable, shows it modeless, calls
// StepIt/StepIt2 (which process pending events) between units of work, reads
// Cancelled() before each next unit, and frees it at the end, also after a failure.
// A bar stepped past its maximum starts again from its minimum.

#include "ui/base/FormWait.h"

class QProgressBar;
class QWidget;

// The position after one step: past the maximum it starts again from the minimum.
int SteppedPosition(int Position, int Step, int Minimum, int Maximum);

class TfrmProgress : public TfrmWait {
    Q_OBJECT
public:
    TfrmProgress();

    void SetMax(int N);
    void SetStep(int N);
    void SetPosition(int N);
    void SetMax2(int N);
    void SetStep2(int N);
    void SetPosition2(int N);
    void SetShowSecondBar(bool Value);
    void StepIt();
    void StepIt2();
    int Step() const { return FStep[0]; }
    int Step2() const { return FStep[1]; }

    QProgressBar *ProgressBar1 = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QWidget *Panel1 = nullptr;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void StepBar(int Bar);
    int FStep[2] = {1, 1};
};
