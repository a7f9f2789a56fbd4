/*
 * Defines the program's logging categories, one per part, each named under "vidorra.".
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "vidorra.app")
Q_LOGGING_CATEGORY(lcMedia, "vidorra.media")
Q_LOGGING_CATEGORY(lcLibrary, "vidorra.library")
Q_LOGGING_CATEGORY(lcWeb, "vidorra.web")
Q_LOGGING_CATEGORY(lcSettings, "vidorra.settings")
