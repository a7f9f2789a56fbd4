#pragma once
// Placeholder interface: the media work replaces it with the real settings window.
#include <QDialog>
class TfrmVideoSet : public QDialog {
    Q_OBJECT
public:
    bool NeedsReinit = false;
    void initMonitor() {}
};
