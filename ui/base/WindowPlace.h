#pragma once

class QWidget;

// Places a top-level window at the centre of its screen, kept inside the screen's work area.
void CentreOnScreen(QWidget *Window);
