#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class SkinButton;

// The help window: one annotated picture of the main window in a scroll box, the keys in the
// bar under it. Made once, hidden when closed (its close button or Esc), shown again by the
// help button. A screen reader reads the picture's notes from its description.
class TFrmHelp : public QWidget
{
    Q_OBJECT
public:
    // The first help window made becomes the one that helpWindow() returns, until it is
    // destroyed. With a parent it is owned by that window, without one by its creator.
    explicit TFrmHelp(QWidget* parent = nullptr);
    ~TFrmHelp() override;

    QScrollArea* ScrollBox1 = nullptr;  // scrolls the picture
    QLabel* Image1 = nullptr;           // the annotated picture of the main window
    QWidget* Panel1 = nullptr;          // bottom bar
    QLabel* LblKeys = nullptr;          // the keys, in the bottom bar
    SkinButton* SpeedButton1 = nullptr; // close

    void SpeedButton1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The process-wide help window, or nullptr when there is none.
TFrmHelp* helpWindow();
