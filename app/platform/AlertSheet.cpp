#include "app/platform/AlertSheet.h"

#include "app/platform/Sheet.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace brindlemark::app {

QMessageBox* beginAlertSheet(QWidget* parent, const QString& message, const QString& informativeText,
                             const QStringList& buttons) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("AlertSheet"));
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
