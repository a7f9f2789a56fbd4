// Placeholder: replaced by the web panel work.
#include "app/TfrmVideoForm.h"
void TfrmVideoForm::bindWebPanelCommands() {}
void TfrmVideoForm::NavigateFirstPage() {}
