#pragma once

#include "app/TfrmVideoForm.h"

class QWidget;
class QScrollArea;
class SkinButton;
class SplitterBar;

// The skin frame of the main window: regions, decoration, splitters and the window's own
// buttons. Only the window's construction code sees it.
struct TfrmVideoForm::Frame {
    QWidget* PnlTop = nullptr;
    QWidget* PnlBottom = nullptr;
    QWidget* ImgLeft = nullptr;
    QWidget* ImgRight = nullptr;
    QWidget* SbCenter = nullptr;
    QWidget* SbFileSelect = nullptr;
    QWidget* ImgTopBG = nullptr;
    QWidget* ImgRectName = nullptr;
    QWidget* Panel4 = nullptr; // the 3-pixel gap left of the command column
    QWidget* SbLeft = nullptr;
    QWidget* Image15 = nullptr; // the command column's header strip
    SplitterBar* Splitter1 = nullptr;
    QWidget* SbVideoLeft = nullptr;
    QWidget* Image9 = nullptr; // the recording list's header strip
    SplitterBar* SplL2 = nullptr;
    QScrollArea* PnlHint = nullptr;
    QWidget* Panel3 = nullptr; // the black box around the video window
    QWidget* Panel2 = nullptr; // the bar of the position slider
    QWidget* Panel1 = nullptr; // the bar of the transport buttons
    SkinButton* BtnHelpDoc = nullptr;
    SkinButton* BtnAboutUS = nullptr;
    SkinButton* BtnExit = nullptr;
};
