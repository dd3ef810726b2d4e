#pragma once

#include <QObject>

class QWidget;

namespace brindlemark::app {

class IOpener;

// Application-wide actions: the user guide.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(IOpener& opener, QWidget* messageParent, QObject* parent = nullptr)
        : QObject(parent), m_opener(opener), m_messageParent(messageParent) {}

public slots:
    // Opens "Help - Tessavox.pdf" in the desktop's viewer.
    void openUserGuide();

private:
    IOpener& m_opener;
    QWidget* m_messageParent;
};

}  // namespace brindlemark::app
