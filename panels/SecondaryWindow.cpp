/*
 * Brings a window to the front, shown and focused; null does nothing.
 */
#include "panels/SecondaryWindow.h"

#include <QWidget>

void showSecondaryWindow(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
