#include "app/tree/TreeImages.h"

#include "platform/resources/ResourceLocator.h"

#include <QImage>

namespace brindlemark::app {

QPixmap treeImage(const std::string& name, int side) {
    const std::string path = brindlemark::platform::pathForResource(name, "png");
    if (path.empty()) {
        return {};
    }
    QImage image(QString::fromStdString(path));
    if (image.isNull()) {
        return {};
    }
    return QPixmap::fromImage(image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace brindlemark::app
