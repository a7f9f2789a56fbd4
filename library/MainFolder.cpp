// Placeholder: replaced by the recording-library work.
#include "app/TfrmVideoForm.h"
void TfrmVideoForm::bindLibraryCommands() {}
void TfrmVideoForm::EdtRECPathExit() {}
void TfrmVideoForm::EdtRECPathKeyDown(int) {}
void TfrmVideoForm::RefreshRecordingList() {}
void TfrmVideoForm::BtnAutoSaveToPathClick() {}
void TfrmVideoForm::UpdateAutoSaveGlyph() {}
