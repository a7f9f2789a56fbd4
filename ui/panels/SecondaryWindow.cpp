/*
 * Shared helpers for the secondary windows. They name a window, give it a title and paint its
 * background in the skin's window colour; make the skinned close button; bring a window to the
 * front; and close a window on a plain Esc.
 */
#include "ui/panels/SecondaryWindow.h"

#include "ui/widgets/Skin.h"

#include <QKeyEvent>
#include <QWidget>

void showSecondaryWindow(QWidget* window)
{
    // A null window is ignored.
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void setUpSecondaryWindow(QWidget* window, const QString& objectName, const QString& title)
{
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, skin::kWindow);
    window->setPalette(pal);
    // Without auto-fill the palette's window colour would not be painted.
    window->setAutoFillBackground(true);
}

SkinButton* makeCloseButton(QWidget* parent, const QRect& geometry)
{
    auto* button = new SkinButton(QStringLiteral("关闭"), parent);
    button->setObjectName(QStringLiteral("SpeedButton1"));
    button->setGeometry(geometry);
    return button;
}

bool closeOnEscape(QWidget* window, QKeyEvent* event)
{
    // Esc with any modifier held returns false, so the caller handles that key itself.
    if (event->key() != Qt::Key_Escape || event->modifiers() != 0)
        return false;
    window->close();
    return true;
}
