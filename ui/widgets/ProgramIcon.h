#pragma once

#include <QIcon>

namespace skin
{
// The program's icon (packaging/vidorra.svg), drawn at the usual icon sizes when the program
// is built, so that showing it needs no image plug-in at run time.
QIcon programIcon();
} // namespace skin
