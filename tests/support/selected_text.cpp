/*
 * Shows a line edit in a window of its own, brings it to the front through X11, and only once it
 * has the focus selects its text and puts the same text in PRIMARY.
 */
#include "selected_text.h"

#include "platform/x11_active_windows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

namespace TestSupport {

std::unique_ptr<QLineEdit> selectedField(const QString &text, const QString &title, const QPoint &at)
{
    auto field = std::make_unique<QLineEdit>(text);
    field->setWindowTitle(title);
    field->resize(600, 40);
    field->move(at);
    field->show();
    if (!QTest::qWaitForWindowExposed(field.get()))
        return nullptr;
    X11ActiveWindows windows;
    windows.activate(WindowInfo{quint64(field->winId()), 0, {}, {}, {}});
    // Without focus within 5 s the caller gets null, and the field is destroyed.
    if (!QTest::qWaitFor([&] { return field->hasFocus(); }, 5000))
        return nullptr;
    field->selectAll();
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    return field;
}

} // namespace TestSupport
