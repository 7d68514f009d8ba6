#include "ui/qml_runtime.h"

static void initQmlResources()
{
    Q_INIT_RESOURCE(qml);
}

namespace QmlRuntime {

QQmlEngine &engine()
{
    static QQmlEngine *instance = [] {
        initQmlResources();
        return new QQmlEngine();
    }();
    return *instance;
}

} // namespace QmlRuntime
