#include "app/platform/AlertSheet.h"

#include "app/platform/Sheet.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace brindlemark::app {

namespace {

constexpr char kAlertName[] = "AlertSheet";
// What makes two alerts the same: their texts and buttons.
constexpr char kIdentityProperty[] = "alertIdentity";

QStringList identityOf(const QString& message, const QString& informativeText, const QStringList& buttons) {
    return QStringList{message, informativeText} + buttons;
}

// The alert showing on `parent` (with none, among the windows of no parent)
// whose identity is `identity`; null when none is up.
QMessageBox* alertShowing(QWidget* parent, const QStringList& identity) {
    QList<QMessageBox*> candidates;
    if (parent) {
        candidates = parent->findChildren<QMessageBox*>(QString::fromLatin1(kAlertName), Qt::FindDirectChildrenOnly);
    } else {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && !box->parentWidget()) candidates << box;
    }
    for (QMessageBox* box : std::as_const(candidates))
        if (box->objectName() == QLatin1String(kAlertName) && box->isVisible() &&
            box->property(kIdentityProperty).toStringList() == identity)
            return box;
    return nullptr;
}

}  // namespace

QMessageBox* beginAlertSheet(QWidget* parent, const QString& message, const QString& informativeText,
                             const QStringList& buttons) {
    parent = sheetParentFor(parent);
    const QStringList identity = identityOf(message, informativeText, buttons);
    if (QMessageBox* shown = alertShowing(parent, identity)) {
        bringForward(shown);
        return shown;
    }
    auto* box = new QMessageBox(parent);
    box->setObjectName(QString::fromLatin1(kAlertName));
    box->setProperty(kIdentityProperty, identity);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(informativeText);
    // The informative text's label decides its format by itself; every label
    // of this box shows plain text.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* button = box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0) box->setDefaultButton(button);
    }
    if (parent) {
        openSheet(box);
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->open();
    }
    return box;
}

}  // namespace brindlemark::app
