#pragma once

#include <QRect>
#include <QString>

class QKeyEvent;
class QWidget;
class SkinButton;

// The help and about windows are made once and kept: showing one that is hidden brings it
// back where the user left it, showing one already on screen brings it to the front.
void showSecondaryWindow(QWidget* window);

// What the two windows share: their name, title and the skin's window colour ...
void setUpSecondaryWindow(QWidget* window, const QString& objectName, const QString& title);
// ... their close button, SpeedButton1, at `geometry` in `parent` ...
SkinButton* makeCloseButton(QWidget* parent, const QRect& geometry);
// ... and Esc without modifiers closing them: true when `event` was that and `window` closed.
bool closeOnEscape(QWidget* window, QKeyEvent* event);
