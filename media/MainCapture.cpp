// Placeholder: replaced by the media work.
#include "app/TfrmVideoForm.h"
void TfrmVideoForm::bindMediaCommands() {}
void TfrmVideoForm::createSettingsWindow() {}
void TfrmVideoForm::A_StopExecute() {}
