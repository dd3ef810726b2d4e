#include "app/platform/Sheet.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

namespace brindlemark::app {

namespace {

constexpr char kLockName[] = "SheetContentLock";

// The window of `widget` when it is showing, else the nearest window below
// it that is; null when none is.
QWidget* shownWindowAtOrBelow(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    while (window && !window->isVisible() && window->parentWidget())
        window = window->parentWidget()->window();
    return window && window->isVisible() ? window : nullptr;
}

// Kept by a window that has had a sheet: the sheets shown on it and the
// parts of the window it disabled while one of them is up.
class SheetContentLock : public QObject {
public:
    explicit SheetContentLock(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QString::fromLatin1(kLockName));
    }

    void add(QDialog* sheet) {
        if (!m_sheets.contains(sheet)) {
            m_sheets << sheet;
            sheet->installEventFilter(this);
            connect(sheet, &QObject::destroyed, this, &SheetContentLock::update);
        }
    }

    bool holds(const QWidget* sheet) const {
        return std::any_of(m_sheets.begin(), m_sheets.end(),
                           [sheet](const QPointer<QWidget>& held) { return held == sheet; });
    }

    bool anyUp() const {
        return std::any_of(m_sheets.begin(), m_sheets.end(),
                           [](const QPointer<QWidget>& sheet) { return sheet && sheet->isVisible(); });
    }

    void update() {
        if (m_moving) return;
        m_sheets.removeAll(nullptr);
        if (anyUp())
            lock();
        else
            unlock();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* sheet = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            m_sheets.removeAll(sheet);  // the sheets in the order they came up, the last on top
            m_sheets << sheet;
        }
        if (event->type() == QEvent::Hide) keepStackedSheetsUp(sheet);
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) update();
        if (event->type() == QEvent::Hide) activateNextSheet(sheet);
        return QObject::eventFilter(watched, event);
    }

private:
    // A sheet that closes while sheets shown on it are still up (an alert
    // that a request from the sheet raised): those move onto the nearest
    // window below that is showing, so the desktop keeps them in front of a
    // window that is there, and come to the front there. Left on the closed
    // sheet, they would be tied to a window that is gone and fall behind the
    // window they block.
    void keepStackedSheetsUp(QWidget* closing) {
        if (closing->isVisible()) return;  // minimized by the desktop, not closed
        QWidget* below = shownWindowAtOrBelow(closing->parentWidget());
        if (!below) return;  // the window itself is going: its sheets go with it
        for (QDialog* stacked : closing->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
            if (!stacked->isWindow() || !stacked->isVisible() || !holds(stacked)) continue;
            m_moving = true;
            stacked->setParent(below, stacked->windowFlags());  // hides it
            stacked->show();
            m_moving = false;
            bringForward(stacked);
            // Hidden to move, the sheet lost its place as the application's
            // active window while the desktop kept the focus on it, and a
            // request to activate the window that has the focus is not
            // answered: the application is told itself.
            if (QGuiApplication::focusWindow() == stacked->windowHandle() && QApplication::activeWindow() != stacked)
                QApplication::setActiveWindow(stacked);
        }
    }

    // A sheet that closes while other sheets on the window are up (one of
    // several alerts answered): the one that came up last takes the keyboard,
    // unless the user has gone on to another window. Left to the desktop, the
    // focus falls to the window the sheets keep from input.
    void activateNextSheet(QWidget* closing) {
        if (m_moving || closing->isVisible() || !m_window || !m_window->isVisible()) return;
        const QWidget* active = QApplication::activeWindow();
        if (active && active != closing && active != m_window) return;
        for (auto it = m_sheets.crbegin(); it != m_sheets.crend(); ++it) {
            if (*it && *it != closing && (*it)->isVisible()) {
                bringForward(*it);
                return;
            }
        }
    }

    // The window's own parts: every child widget that is not a window (the
    // sheets are) and not its menu bar, enabled by its own state.
    void lock() {
        if (m_locked || !m_window) return;
        m_locked = true;
        for (QWidget* part : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (part->isWindow() || qobject_cast<QMenuBar*>(part) || part->testAttribute(Qt::WA_ForceDisabled))
                continue;
            part->setEnabled(false);
            m_disabled << part;
        }
    }

    void unlock() {
        if (!m_locked) return;
        m_locked = false;
        for (const QPointer<QWidget>& part : std::as_const(m_disabled))
            if (part) part->setEnabled(true);
        m_disabled.clear();
    }

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_sheets;
    QList<QPointer<QWidget>> m_disabled;
    bool m_locked = false;
    bool m_moving = false;
};

SheetContentLock* lockOf(const QWidget* window) {
    return window->findChild<SheetContentLock*>(QString::fromLatin1(kLockName), Qt::FindDirectChildrenOnly);
}

// The window below every sheet that `widget` is on.
QWidget* bottomWindow(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    while (window && window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

}  // namespace

QWidget* sheetParentFor(QWidget* parent) {
    if (!parent || parent->window()->isVisible()) return parent;
    QWidget* shown = shownWindowAtOrBelow(parent);
    return shown ? shown : parent;
}

void openSheet(QDialog* sheet) {
    sheet->setWindowModality(Qt::NonModal);
    if (QWidget* parent = sheetParentFor(sheet->parentWidget()); parent != sheet->parentWidget())
        sheet->setParent(parent, sheet->windowFlags());
    if (QWidget* window = bottomWindow(sheet->parentWidget())) {
        SheetContentLock* lock = lockOf(window);
        if (!lock) lock = new SheetContentLock(window);
        lock->add(sheet);
    }
    sheet->setResult(0);
    sheet->show();
    bringForward(sheet);
}

void bringForward(QWidget* window) {
    window->raise();
    window->activateWindow();
}

bool isSheetUpOn(const QWidget* sheet, const QWidget* window) {
    const SheetContentLock* lock = window ? lockOf(window) : nullptr;
    return sheet && sheet->isVisible() && lock && lock->holds(sheet);
}

}  // namespace brindlemark::app
