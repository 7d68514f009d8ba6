#include "platform/graphics_driver_preload.h"

#include "library/workers.h"

#include <QFile>
#include <QList>

#include <dlfcn.h>
#include <thread>

namespace GraphicsDriverPreload {

// Mesa ships one driver file under many names (a hard link per GPU family);
// the dynamic loader knows a file it already holds by its inode, so the
// software one stands for whichever the desktop asks for. Mesa looks in
// LIBGL_DRIVERS_PATH first, then in its own folder.
QByteArray driverFile()
{
    QList<QByteArray> folders = qgetenv("LIBGL_DRIVERS_PATH").split(':');
    folders.append(QByteArrayLiteral(PELKO_DRI_DRIVER_DIR));
    for (const QByteArray &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QByteArray path = folder + "/swrast_dri.so";
        if (QFile::exists(QString::fromLocal8Bit(path)))
            return path;
    }
    return {};
}

void start()
{
    // Skipped where no window would load it: a platform without a display
    // (offscreen, minimal) or Qt Quick drawing without OpenGL.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return;
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    if (backend == "software" || backend == "softwarecontext" || !qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_INDIRECT"))
        return;
    std::thread([] {
        // Loaded while the start-up draws its first frames: after them.
        Workers::runBelowMain();
        const QByteArray path = driverFile();
        // The flags Mesa's own loader uses, so that its later dlopen() of the
        // file is only a look-up. The handle is never closed: the window
        // needs the driver for the app's whole life.
        if (!path.isEmpty())
            dlopen(path.constData(), RTLD_NOW | RTLD_GLOBAL);
    }).detach();
}

} // namespace GraphicsDriverPreload
