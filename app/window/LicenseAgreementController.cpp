#include "app/window/LicenseAgreementController.h"

#include "app/defaults/UserDefaults.h"
#include "app/platform/BundleResources.h"
#include "app/platform/Sheet.h"
#include "app/platform/StickySheet.h"
#include "app/state/AppStateData.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brindlemark::app {

namespace {

constexpr char kAgreementFile[] = "License Agreement.txt";

QString agreementText() {
    const QString path = bundleResourcePath(QString::fromLatin1(kAgreementFile));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral(
                   "The agreement text \"%1\" could not be found among the application's resources. "
                   "Reinstalling the application puts it back.")
            .arg(QString::fromLatin1(kAgreementFile));
    return QString::fromUtf8(file.readAll());
}

}  // namespace

LicenseAgreementController::LicenseAgreementController(AppStateData& state, UserDefaults& defaults,
                                                       std::function<void()> terminate, QObject* parent)
    : QObject(parent), m_state(state), m_defaults(defaults), m_terminate(std::move(terminate)) {}

bool LicenseAgreementController::isShowing() const {
    return m_licenseAgreementWindow && m_licenseAgreementWindow->isVisible();
}

QDialog* LicenseAgreementController::makeSheet() {
    auto* sheet = new StickySheet(m_state.mainWindow());
    sheet->setObjectName(QStringLiteral("LicenseAgreementWindow"));
    sheet->setWindowTitle(QStringLiteral("License Agreement"));
    sheet->resize(560, 440);
    auto* layout = new QVBoxLayout(sheet);
    auto* heading =
        new QLabel(QStringLiteral("Please read the license agreement and agree to it to use the application."), sheet);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* text = new QPlainTextEdit(sheet);
    text->setObjectName(QStringLiteral("AgreementText"));
    text->setReadOnly(true);
    text->setPlainText(agreementText());
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* agreeButton = buttons->addButton(QStringLiteral("Agree"), QDialogButtonBox::AcceptRole);
    agreeButton->setObjectName(QStringLiteral("AgreeButton"));
    QPushButton* disagreeButton = buttons->addButton(QStringLiteral("Disagree"), QDialogButtonBox::DestructiveRole);
    disagreeButton->setObjectName(QStringLiteral("DisagreeButton"));
    connect(agreeButton, &QPushButton::clicked, this, &LicenseAgreementController::agree);
    connect(disagreeButton, &QPushButton::clicked, this, &LicenseAgreementController::disagree);
    layout->addWidget(buttons);
    return sheet;
}

void LicenseAgreementController::beginLicenseAgreement() {
    if (isShowing()) return;
    if (!m_licenseAgreementWindow) m_licenseAgreementWindow = makeSheet();
    openSheet(m_licenseAgreementWindow);
}

void LicenseAgreementController::agree() {
    m_defaults.setBool(QString::fromLatin1(DefaultsKeys::LicenseAgreed), true);
    m_defaults.synchronize();
    if (m_licenseAgreementWindow) m_licenseAgreementWindow->hide();
}

void LicenseAgreementController::disagree() {
    if (m_licenseAgreementWindow) m_licenseAgreementWindow->hide();
    if (m_terminate) m_terminate();
}

}  // namespace brindlemark::app
