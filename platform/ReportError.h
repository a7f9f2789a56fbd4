#pragma once

#include <QString>

// The single error-report routine. It keeps, shows and raises nothing; it is the one place
// where a report would be kept.
void ReportError(const QString& text) noexcept;

// Builds a report from a handler's prefix ("TfrmVideoForm.FormCreate异常：") and a failure.
QString ErrorReportText(const char* prefix, const char* what);
