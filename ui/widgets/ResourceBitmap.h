#pragma once

#include <QImage>
#include <QString>

// Loads a picture of the program's own resources (":/<type>/<name>.<type>") into a bitmap.
// Name and type are matched without regard to letter case, so "cSaveToPath" of type "bmp"
// finds ":/bmp/CSAVETOPATH.bmp". Any failure leaves the bitmap as it was and gives false.
bool LoadResourceBitmap(QImage& bitmap, const QString& name, const QString& type);
