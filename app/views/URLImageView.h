#pragma once

#include <QLabel>
#include <QString>

namespace brindlemark::app {

class IOpener;

// An image that works as a link: the pointing-hand cursor over all of it, and
// a click (mouse released inside) opens URLString with the desktop's default
// handler. An address the desktop does not open is said in an alert sheet
// naming it.
class URLImageView : public QLabel {
    Q_OBJECT
public:
    URLImageView(IOpener& opener, QWidget* parent = nullptr);

    QString URLString() const { return m_urlString; }
    void setURLString(const QString& url) { m_urlString = url; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    IOpener& m_opener;
    QString m_urlString;
};

}  // namespace brindlemark::app
