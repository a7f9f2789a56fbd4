#pragma once

#include <QString>
#include <QStringList>

// The plain message boxes of the program. The application shows them; tests record them.
class Messages
{
public:
    virtual ~Messages() = default;
    virtual void show(const QString& text) = 0;
};

// Keeps the texts instead of showing them.
class RecordedMessages final : public Messages
{
public:
    void show(const QString& text) override { texts.append(text); }
    QStringList texts;
};
