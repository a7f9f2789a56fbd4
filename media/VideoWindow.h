#pragma once
// Placeholder interface: the media work replaces it with the real video window.
#include <QWidget>
class VideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit VideoWindow(QWidget* parent);
Q_SIGNALS:
    void doubleClicked();
};
