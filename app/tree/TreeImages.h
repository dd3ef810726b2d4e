#pragma once

#include <QPixmap>

#include <string>

namespace brindlemark::app {

// The resource image "<name>.png" scaled to side × side, or a null pixmap when
// the resource set does not hold it (a missing image is simply not drawn).
QPixmap treeImage(const std::string& name, int side);

}  // namespace brindlemark::app
