/*
 * Decodes pictures from bytes or from the built-in ":/images/" resources. The content sniffer
 * picks BMP or JPEG, Qt decodes into a QImage, and the QPixmap overload converts that image.
 * EnsureResources is called before any resource path is used.
 */
#include "common/ui/ImageResources.h"

#include <QFile>
#include <QImageReader>
#include <string_view>

#include "common/Images.h"
#include "common/ui/Resources.h"

namespace mzt::common {

namespace {

QString ImagePath(const QString& name) {
    EnsureResources();
    return QStringLiteral(":/images/") + name;
}

}  // namespace

bool LoadImageData(const QByteArray& data, QImage& picture) {
    const ImageKind kind =
        SniffImage(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    // The format comes from the bytes, not the name; any other kind is refused before decoding.
    const char* format = kind == ImageKind::Bitmap ? "BMP"
                         : kind == ImageKind::Jpeg ? "JPEG"
                                                   : nullptr;
    if (format == nullptr) {
        return false;
    }
    if (kind == ImageKind::Jpeg && !JpegReaderAvailable()) {
        // The missing-reader warning appears once per run, but every JPEG still returns false.
        static bool warned = false;
        if (!warned) {
            warned = true;
            qWarning("No JPEG image reader is installed; JPEG pictures are not shown");
        }
        return false;
    }
    // Decoding into a local copy leaves the caller's picture unchanged when decoding fails.
    QImage decoded;
    if (!decoded.loadFromData(data, format) || decoded.isNull()) {
        return false;
    }
    picture = decoded;
    return true;
}

bool LoadImageResource(const QString& name, QImage& picture) {
    // The path is built before the empty-name check, so EnsureResources runs even for an empty
    // name, which then returns false.
    QFile file(ImagePath(name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return LoadImageData(file.readAll(), picture);
}

bool LoadImageResource(const QString& name, QPixmap& picture) {
    QImage image;
    if (!LoadImageResource(name, image)) {
        return false;
    }
    picture = QPixmap::fromImage(image);
    // False also when the conversion gives a null pixmap, though the picture was already assigned.
    return !picture.isNull();
}

bool ImageResourceExists(const QString& name) {
    return !name.isEmpty() && QFile::exists(ImagePath(name));
}

bool TextResourceExists(const QString& name) {
    EnsureResources();
    return !name.isEmpty() && QFile::exists(QStringLiteral(":/text/") + name);
}

bool JpegReaderAvailable() {
    // Qt lists format names in lower case, hence "jpeg".
    return QImageReader::supportedImageFormats().contains("jpeg");
}

}  // namespace mzt::common
