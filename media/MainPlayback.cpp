// Placeholder: replaced by the playback work.
#include "app/TfrmVideoForm.h"
void TfrmVideoForm::bindPlaybackCommands() {}
void TfrmVideoForm::FormKeyDown(int) {}
void TfrmVideoForm::A_FullScreenExecute() {}
