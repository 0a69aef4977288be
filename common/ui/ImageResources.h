// Picture and text resources built into the program: pictures at
// ":/images/<name>", texts at ":/text/<name>".
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace mzt::common {

// Decodes bitmap or JPEG bytes, recognised by SniffImage. True when the
// picture holds an image afterwards; anything else leaves it unchanged.
bool LoadImageData(const QByteArray& data, QImage& picture);
// The same for the named picture resource; false when there is none.
bool LoadImageResource(const QString& name, QImage& picture);
bool LoadImageResource(const QString& name, QPixmap& picture);

bool ImageResourceExists(const QString& name);
bool TextResourceExists(const QString& name);

// True when Qt's image plugins can read JPEG at run time.
bool JpegReaderAvailable();

}  // namespace mzt::common
