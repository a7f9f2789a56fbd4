#pragma once

#include "core/platform/Messages.h"

class QWidget;

// The program's message boxes: the program's name as the title, the text and an OK button
// (in Chinese once Qt's translations are installed, see core/platform/QtTranslations.h). Each box
// belongs to the window `parent` points at when it is shown (none: the box stands alone).
class BoxMessages final : public Messages
{
public:
    explicit BoxMessages(QWidget* const& parent) : m_parent(parent) {}
    void show(const QString& text) override;

private:
    QWidget* const& m_parent;
};
