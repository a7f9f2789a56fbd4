#include "core/platform/Messages.h"
