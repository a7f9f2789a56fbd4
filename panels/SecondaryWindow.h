#pragma once

class QWidget;

// The help and about windows are made once and kept: showing one that is hidden brings it
// back where the user left it, showing one already on screen brings it to the front.
void showSecondaryWindow(QWidget* window);
