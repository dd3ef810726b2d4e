// One QApplication for every test of the executable, on the offscreen
// platform unless another is asked for, with the resources of the app's
// built set unless BRINDLEMARK_RESOURCES_DIR names others. Listing the tests
// (as the build does) makes no application.
#include "app/StartUp.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("BRINDLEMARK_RESOURCES_DIR"))
        qputenv("BRINDLEMARK_RESOURCES_DIR", BRINDLEMARK_APP_RESOURCES_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    brindlemark::app::applyApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
