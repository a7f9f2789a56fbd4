#pragma once

#include <QLoggingCategory>

// Failures of the media engine that the user is not told about still leave a trace here.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
