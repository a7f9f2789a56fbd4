/*
 * Builds the icon from one resource PNG per listed size; Qt picks among them by size.
 */
#include "ui/widgets/ProgramIcon.h"

namespace skin
{
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vidorra-%1.png").arg(size), QSize(size, size));
    return icon;
}
} // namespace skin
