/*
 * Builds the app's QML engine on first use, once the compiled-in resources and the singletons its
 * views import are in place.
 */
#include "ui/qml_runtime.h"

#include "ui/shared_views.h"
#include "ui/symbol_image_provider.h"
#include "ui/theme.h"

#include <QQmlEngine>

// Q_INIT_RESOURCE has to be expanded outside any namespace, so this helper stands before
// QmlRuntime.
static void initQmlResources()
{
    Q_INIT_RESOURCE(qml);
}

namespace QmlRuntime {

void registerTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterSingletonInstance("Pelko", 1, 0, "Theme", &Theme::shared());
    qmlRegisterSingletonInstance("Pelko", 1, 0, "SharedViews", &SharedViews::shared());
}

QQmlEngine &engine()
{
    static QQmlEngine *instance = [] {
        initQmlResources();
        registerTypes();
        auto *created = new QQmlEngine();
        created->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider());
        return created;
    }();
    return *instance;
}

} // namespace QmlRuntime
