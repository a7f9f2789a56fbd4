#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a screen reader hears of our controls: each one named by the label a sighted user
// reads beside it, combo boxes included (Qt names a combo box by its current item on Linux,
// which leaves the list of cameras and the list of formats sounding alike).
namespace accessibility
{
// Names `control` by `labelText` (the colon after a label is not read out) and, given the
// label widget, makes it the control's label, the relation assistive tools follow.
void nameByLabel(QWidget* control, const QString& labelText, QLabel* label = nullptr);

// The name `labelText` gives: without the colon and the spaces around it.
QString nameFromLabel(const QString& labelText);

// Installs the accessible interfaces of our own controls (named combo boxes, links). Safe to
// call any number of times; the controls that need them call it as they are made.
void installInterfaces();
} // namespace accessibility
