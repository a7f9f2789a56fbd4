// Placeholder: replaced by the file-actions work.
#include "app/TfrmVideoForm.h"
void TfrmVideoForm::bindFileActionCommands() {}
void TfrmVideoForm::LbVideoListKeyDown(int) {}
