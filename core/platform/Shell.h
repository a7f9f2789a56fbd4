#pragma once

#include <QString>
#include <QStringList>

// Opening files, folders and web addresses with the desktop's associated program.
class Shell
{
public:
    virtual ~Shell() = default;
    // Starts the opener and returns at once; the outcome is not examined.
    virtual void open(const QString& target) = 0;
};

// xdg-open, started detached so that it never blocks and leaves no zombie behind.
// The target is passed as one argument; nothing goes through a shell.
class XdgShell final : public Shell
{
public:
    void open(const QString& target) override;
};

class RecordedShell final : public Shell
{
public:
    void open(const QString& target) override { opened.append(target); }
    QStringList opened;
};
