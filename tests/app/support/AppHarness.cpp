#include "tests/app/support/AppHarness.h"

#include "app/StartUp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace brindlemark::apptest {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : m_name(name) {
    if (qEnvironmentVariableIsSet(name)) m_saved = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (m_saved)
        qputenv(m_name.constData(), *m_saved);
    else
        qunsetenv(m_name.constData());
}

AppTest::AppTest()
    : home(std::make_unique<ScopedEnv>("HOME", QByteArray::fromStdString(tmp / "home"))),
      m_settingsFile(QString::fromStdString(tmp / "settings/Brindlemark.ini")) {
    QDir().mkpath(QString::fromStdString(tmp / "home"));
    defaults = std::make_unique<app::UserDefaults>(m_settingsFile);
    app::startUp(*qApp, *defaults);
}

AppTest::~AppTest() {
    root.reset();
    // Nothing of one test's windows reaches the next.
    QApplication::processEvents();
}

app::ApplicationRoot& AppTest::makeRoot(bool agreed) {
    if (agreed) defaults->setBool(QStringLiteral("licenseAgreed"), true);
    root = std::make_unique<app::ApplicationRoot>(
        app::ApplicationRoot::Options{defaults.get(), useDesktopOpener ? nullptr : opener, [this] { ++quitCalls; }});
    root->mainWindow().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root->mainWindow()));
    QApplication::processEvents();
    return *root;
}

QString AppTest::makeFolder(const QString& relative) const {
    const QString path = QDir(QString::fromStdString(tmp.str())).filePath(relative);
    QDir().mkpath(path);
    return path;
}

QFileDialog* waitForPanel(QWidget* window) {
    QFileDialog* panel = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QFileDialog* candidate : window->findChildren<QFileDialog*>())
                if (candidate->isVisible()) panel = candidate;
            return panel != nullptr;
        },
        5000);
    return panel;
}

void answerPanel(QFileDialog* panel, const QString& path) {
    auto* edit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(path);
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled()) << path.toStdString();
    QTest::mouseClick(accept, Qt::LeftButton);
    QApplication::processEvents();
}

void cancelPanel(QFileDialog* panel) {
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QApplication::processEvents();
}

QMessageBox* waitForAlert(QWidget* window) { return waitForVisible<QMessageBox>(window, QStringLiteral("AlertSheet")); }

DropOutcome dragAndDrop(QWidget* target, const QList<QUrl>& urls, const std::function<void()>& beforeDrop) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
    DropOutcome outcome;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.offered = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (beforeDrop) beforeDrop();
    // As on the platform: a drag the widget refuses is not dropped on it.
    if (!move.isAccepted()) return outcome;
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    outcome.dropAccepted = drop.isAccepted();
    return outcome;
}

bool requestCloseThroughWindowSystem(QWidget* window) {
    QWindow* handle = window->window()->windowHandle();
    EXPECT_NE(handle, nullptr);
    if (!handle) return false;
    const bool accepted = QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
    QApplication::processEvents();
    return accepted;
}

bool chooseFromMenuBar(QWidget* mainWindow, QAction* item) {
    auto* window = qobject_cast<QMainWindow*>(mainWindow);
    if (!window || !item) return false;
    QMenu* menu = nullptr;
    for (QObject* object : item->associatedObjects())
        if (auto* candidate = qobject_cast<QMenu*>(object)) menu = candidate;
    if (!menu) return false;
    QMenuBar* bar = window->menuBar();
    const QPoint title = bar->mapTo(window, bar->actionGeometry(menu->menuAction()).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, title);
    if (!QTest::qWaitFor([&] { return menu->isVisible() && menu->windowHandle(); }, 5000)) return false;
    const QPoint where = menu->actionGeometry(item).center();
    QTest::mouseMove(menu->windowHandle(), where);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, where);
    QApplication::processEvents();
    return true;
}

bool chooseQuitFromMenuBar(QWidget* mainWindow) {
    return chooseFromMenuBar(mainWindow, mainWindow->findChild<QAction*>(QStringLiteral("QuitAction")));
}

void typeQuitShortcut(QWidget* window) {
    QWindow* handle = window->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    QTest::keyClick(handle, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
}

void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(BRINDLEMARK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")), "PNG")) << name.toStdString();
}

}  // namespace brindlemark::apptest
