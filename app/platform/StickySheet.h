#pragma once

#include <QDialog>

namespace brindlemark::app {

// A sheet that only its own buttons end: Escape and the window's close
// button leave it showing.
class StickySheet : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}
};

}  // namespace brindlemark::app
