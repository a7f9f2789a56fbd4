#include "ui/widgets/Accessibility.h"

#include "ui/widgets/LinkLabel.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace
{
// A combo box named by its label, its current item as its value. Children, state and actions
// are those of Qt's own combo box: the drop-down list, and the text box of an editable one.
class NamedComboBox final : public QAccessibleWidget
{
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return box()->accessibleName();
        case QAccessible::Value:
            return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!box()->isEditable())
            return nullptr;
        const QLineEdit* edit = box()->lineEdit();
        const QRect place(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        return place.contains(x, y) ? child(1) : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }

    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// A link that can be pressed, named by what it opens.
class Link final : public QAccessibleWidget
{
public:
    explicit Link(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<LinkLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->activate();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* ourInterfaces(const QString& className, QObject* object)
{
    // Called for each class from the object's own up to QObject: the first answer counts.
    if (className == QLatin1String("LinkLabel"))
        return new Link(static_cast<LinkLabel*>(object));
    if (className == QLatin1String("QComboBox")) {
        auto* box = static_cast<QComboBox*>(object);
        // Only boxes named by a label; the others (Qt's own dialogs) keep Qt's interface.
        if (!box->accessibleName().isEmpty())
            return new NamedComboBox(box);
    }
    return nullptr;
}
} // namespace

void accessibility::installInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(ourInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

QString accessibility::nameFromLabel(const QString& labelText)
{
    QString name = labelText.trimmed();
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void accessibility::nameByLabel(QWidget* control, const QString& labelText, QLabel* label)
{
    installInterfaces();
    const QString name = nameFromLabel(labelText);
    control->setAccessibleName(name);
    // An editable box's text box is where the focus is while the user types, and its
    // drop-down list is where it is while the user chooses: both answer to the same name.
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        if (box->lineEdit())
            box->lineEdit()->setAccessibleName(name);
        box->view()->setAccessibleName(name);
    }
    if (label)
        label->setBuddy(control);
}
