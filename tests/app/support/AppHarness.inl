#include <QTest>

namespace brindlemark::apptest {

template <class T>
T* waitForVisible(QWidget* parent, const QString& name) {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T* candidate : parent->findChildren<T*>(name)) {
                if (candidate->isVisible()) {
                    found = candidate;
                    return true;
                }
            }
            return false;
        },
        5000);
    return found;
}

}  // namespace brindlemark::apptest
