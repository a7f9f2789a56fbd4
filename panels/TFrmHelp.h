#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class SkinButton;

// The help window: one annotated picture of the main window in a scroll box. Made once,
// hidden when closed, shown again by the help button.
class TFrmHelp : public QWidget
{
    Q_OBJECT
public:
    // The first help window made becomes the one that helpWindow() returns, until it is
    // destroyed. With a parent it is owned by that window, without one by its creator.
    explicit TFrmHelp(QWidget* parent = nullptr);
    ~TFrmHelp() override;

    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel1 = nullptr; // bottom bar
    SkinButton* SpeedButton1 = nullptr;

    void SpeedButton1Click();
};

// The process-wide help window, or nullptr when there is none.
TFrmHelp* helpWindow();
