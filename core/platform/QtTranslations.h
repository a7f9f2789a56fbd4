#pragma once

class QCoreApplication;

// Qt's own words in Chinese whatever the environment's language: the buttons of message
// boxes, the file and folder dialogs, the edit menu of text boxes and of the web panel. The
// translations come from Qt's own catalogues (Debian: qt6-translations-l10n). False, and
// logged, when they are missing.
bool installChineseQtTranslations(QCoreApplication* app);
