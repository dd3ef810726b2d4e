#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

namespace brindlemark::app {

class AppStateData;
class UserDefaults;

// The end-user agreement sheet. Accepting stores "licenseAgreed" (the sheet
// is not shown again, in this or later runs); declining quits through the
// terminate function given. The sheet is answered with its two buttons
// only: Escape and the close button leave it showing. Only one agreement
// sheet is ever attached, however often it is begun. GUI thread only.
class LicenseAgreementController : public QObject {
    Q_OBJECT
public:
    LicenseAgreementController(AppStateData& state, UserDefaults& defaults, std::function<void()> terminate,
                               QObject* parent = nullptr);

    QDialog* licenseAgreementWindow() const { return m_licenseAgreementWindow; }
    bool isShowing() const;

public slots:
    void beginLicenseAgreement();
    void agree();
    void disagree();

private:
    QDialog* makeSheet();

    AppStateData& m_state;
    UserDefaults& m_defaults;
    std::function<void()> m_terminate;
    QPointer<QDialog> m_licenseAgreementWindow;
};

}  // namespace brindlemark::app
