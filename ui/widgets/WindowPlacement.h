#pragma once

#include <QMargins>
#include <functional>

class QWidget;

// Where top-level windows go. Window managers frame a window only once it is shown, and Qt
// knows the frame's size from then on: a place that counts the frame (the main window's outer
// size, a window centred on another) is put right once the manager has framed the window.
namespace placement
{
// The frame the window manager puts around `window`, as far as it is known yet (none before
// the window is framed, none while the frame is known only half, and none without a
// manager).
QMargins frameMargins(const QWidget* window);

// Runs `place` now and again whenever the frame the window manager puts around `window`
// becomes known or changes while the manager frames it (within a few seconds of its showing);
// once only when the frame is known already or no manager frames it.
void placeNowAndWhenFramed(QWidget* window, std::function<void()> place);

// Moves `window` so that its frame lies on the available part of its screen, when its middle
// is not there (a place remembered from a screen that has gone, say).
void keepOnScreen(QWidget* window);
} // namespace placement
