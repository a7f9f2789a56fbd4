/*
 * Defines the lcMedia logging category under the name vidorra.media.
 */
#include "media/MediaLog.h"

Q_LOGGING_CATEGORY(lcMedia, "vidorra.media")
