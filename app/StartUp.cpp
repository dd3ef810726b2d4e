#include "app/StartUp.h"

#include "app/defaults/PropertyList.h"
#include "app/defaults/UserDefaults.h"
#include "app/platform/BundleResources.h"

#include <QApplication>
#include <QDir>
#include <QProxyStyle>
#include <QStandardPaths>

namespace brindlemark::app {

namespace {

// The platform's style, with the delay before a tool tip shows taken from
// the user defaults at start-up.
class ToolTipDelayStyle : public QProxyStyle {
public:
    explicit ToolTipDelayStyle(int delay) : m_delay(delay) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return m_delay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int m_delay;
};

}  // namespace

void applyApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Brindlemark"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brindlemark"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1"));
}

QString defaultSettingsFilePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("Brindlemark/Brindlemark.ini"));
}

QString startUp(QApplication& application, UserDefaults& defaults) {
    QString problem;
    const QString plist = bundleResourcePath(QStringLiteral("UserDefaults.plist"));
    if (plist.isEmpty()) {
        problem = QStringLiteral("The defaults file \"UserDefaults.plist\" could not be found among the resources.");
    } else {
        const QVariant domain = readPropertyList(plist, &problem);
        if (domain.typeId() == QMetaType::QVariantMap)
            defaults.registerDefaults(domain.toMap());
        else if (problem.isEmpty())
            problem = QStringLiteral("The property list \"%1\" does not hold a dictionary.").arg(plist);
    }
    defaults.setInteger(QString::fromLatin1(DefaultsKeys::InitialToolTipDelay), 250);
    defaults.synchronize();
    application.setStyle(new ToolTipDelayStyle(
        static_cast<int>(defaults.integerForKey(QString::fromLatin1(DefaultsKeys::InitialToolTipDelay)))));
    return problem;
}

}  // namespace brindlemark::app
