/*
 * Defines the program's logging categories, each printing info messages and above by default.
 */
#include "core/platform/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "vidorra.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "vidorra.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLibrary, "vidorra.library", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWeb, "vidorra.web", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "vidorra.settings", QtInfoMsg)
