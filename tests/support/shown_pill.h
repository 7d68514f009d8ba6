#pragma once
// The pill's root view over a model, loaded offscreen and grabbed once its
// content is measured; its items found and clicked by object name.
#include "qml_smoke.h"

#include "ui/pill/pill_view_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace TestSupport {

struct ShownPill
{
    QmlSmoke::WarningRecorder warnings;
    QmlSmoke::LoadedView view;
    QString grabbed;

    // Grabs as "<prefix><name>.png".
    ShownPill(PillViewModel &model, const QString &name, const QString &prefix = QStringLiteral("pill-page-"))
    {
        view = QmlSmoke::load(QUrl("qrc:/qml/PillView.qml"), QSize(),
                              {{"pill", QVariant::fromValue(&model)}, {"snapshot", true}});
        if (!view.errors.isEmpty())
            return;
        QTRY_COMPARE(view.window->size(), view.root()->size().toSize());
        grabbed = QmlSmoke::grab(*view.window, prefix + name);
    }
    QQuickItem *item(const QString &name) const { return QmlSmoke::findItem(view.root(), name); }
    bool click(const QString &name) { return QmlSmoke::click(*view.window, item(name)); }
    int width() const { return int(item("pillFrame")->width()); }
    int height() const { return int(item("pillFrame")->height()); }
    QString problems() const { return (view.errors + warnings.messages()).join('\n'); }
};

} // namespace TestSupport
