#pragma once

#include <QString>

#include <exception>

// The single error-report routine. It keeps, shows and raises nothing; it is the one place
// where a report would be kept.
void ReportError(const QString& text) noexcept;

// Builds a report from a handler's prefix ("TfrmVideoForm.FormCreate异常：") and a failure.
QString ErrorReportText(const char* prefix, const char* what);

// Runs a reporting handler's body. A failure with a message is reported as the handler's
// prefix followed by the message, and the rest of the body is skipped; anything else goes
// on to the application-wide guard.
template <typename Body> void reportingGuard(const char* prefix, Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ReportError(ErrorReportText(prefix, e.what()));
    }
}
