#include "app/AppDelegate.h"

#include "app/platform/BundleResources.h"

namespace brindlemark::app {

void AppDelegate::openUserGuide() {
    openBundleResource(QStringLiteral("Help - Tessavox.pdf"), m_opener, m_messageParent);
}

}  // namespace brindlemark::app
