#pragma once

class QFileDialog;

// The columns of a file dialog's detail view as wide as what they show (sizes such as
// "56.2 KiB", dates, types, and their headers in any language); the names take the rest.
void fitFileDialogColumns(QFileDialog& dialog);
