/*
 * Loads Qt's qtbase and qtwebengine catalogues for Chinese (China) from Qt's translations folder
 * and installs each one found; any catalogue that fails to load is warned about and deleted, and
 * the result is then false.
 */
#include "core/platform/QtTranslations.h"

#include "core/platform/Logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installChineseQtTranslations(QCoreApplication* app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool all = true;
    // qtbase: every widget and dialog; qtwebengine: the web view's own menu.
    for (const char* catalogue : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(app);
        // The file looked for is the catalogue, "_" and the locale's name, such as
        // qtbase_zh_CN.qm.
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"),
                             folder)) {
            QCoreApplication::installTranslator(translator);
            continue;
        }
        qCWarning(lcApp).noquote() << "Qt's Chinese translations" << catalogue << "are not in"
                                   << folder << "(package qt6-translations-l10n)";
        delete translator;
        all = false;
    }
    return all;
}
