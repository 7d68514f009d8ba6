#pragma once
#include <QLineEdit>
#include <QPoint>
#include <QString>

#include <memory>

namespace TestSupport {

// A field of the test's own, named `title`, holding `text` with all of it
// selected and owning PRIMARY, in front at `at`: the text a text action of
// the app works on.
std::unique_ptr<QLineEdit> selectedField(const QString &text, const QString &title, const QPoint &at = {40, 40});

} // namespace TestSupport
