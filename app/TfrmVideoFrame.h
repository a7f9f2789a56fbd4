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
    QWidget* Panel4 = nullptr;
    QWidget* SbLeft = nullptr;
    QWidget* Image15 = nullptr;
    SplitterBar* Splitter1 = nullptr;
    QWidget* SbVideoLeft = nullptr;
    QWidget* Image9 = nullptr;
    SplitterBar* SplL2 = nullptr;
    QScrollArea* PnlHint = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel1 = nullptr;
    SkinButton* BtnHelpDoc = nullptr;
    SkinButton* BtnAboutUS = nullptr;
    SkinButton* BtnExit = nullptr;
};
