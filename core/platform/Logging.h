#pragma once

#include <QLoggingCategory>

// What the program keeps from the user it still writes down, by area. Warnings are on;
// the debug lines are off unless asked for:
// QT_LOGGING_RULES="vidorra.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
