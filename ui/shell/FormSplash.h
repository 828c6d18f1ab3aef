#pragma once
// TfrmSplash: the splash window shown during start-up. Unlike every other window
// it is a plain widget, without tool bar, status bar or help context.
//
// When it is first shown it fades in (opacity 0, 4, … 252 in 64 steps, each
// followed by a pause of 1 ms and event processing), holds 500 ms and fades out in
// the same steps, then stays invisible until FreeSplash. With the NOLOGO switch it
// does not fade and stays opaque until FreeSplash.

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(bool Fade);

    // The pause after each step and the hold in the middle (milliseconds). The
    // default waits and processes pending events; tests put in their own.
    std::function<void(int Milliseconds)> Pause;
    // Called after each change of the opacity (0 … 255).
    std::function<void(int Opacity)> OnOpacity;

    bool Fades() const { return FFade; }
    int Opacity() const { return FOpacity; }
    // The fade; runs once, at the first activation.
    void FormActivate();

    QLabel *Image1 = nullptr;

private:
    void SetOpacity(int Opacity);

    bool FFade;
    bool FActivated = false;
    int FOpacity = 255;
};

// The splash window from ShowSplash until FreeSplash.
extern TfrmSplash *frmSplash;

// Creates and shows the splash window and runs its fade (unless Arguments hold NOLOGO).
void ShowSplash(const QStringList &Arguments);
// Frees the splash window; safe to call when there is none.
void FreeSplash();
