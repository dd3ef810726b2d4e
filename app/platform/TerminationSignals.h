#pragma once

#include <QObject>

class QSocketNotifier;

namespace brindlemark::app {

// Turns SIGTERM and SIGINT into the signal terminationRequested() on the
// GUI thread (the handler only writes a byte to a socket pair the event loop
// watches), so a termination takes the application's own quit path. One
// instance per process; the default handling comes back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace brindlemark::app
