#pragma once
// The library's background writer on a disk that the test holds shut.
#include "library/background_writer.h"
#include "library/text_utils.h"

#include <QtGlobal>

#include <functional>
#include <memory>

#include <unistd.h>

namespace TestSupport {

// Each write, and each move to the Trash, first waits for a byte from a pipe
// the test controls: one file is written (or moved) each time the test lets
// one through, and all of them once it releases the disk (or the disk is
// destroyed). `after` runs on the writer's thread after each write, with
// its number. The real disk and Trash come back after.
class HeldDisk
{
public:
    explicit HeldDisk(std::function<void(int)> after = {})
    {
        if (::pipe(fds_) != 0)
            qFatal("no pipe");
        BackgroundWriter::shared().setDisk([gate = fds_[0], after, count = std::make_shared<int>(0)](
                                               const QString &path, const QByteArray &bytes, QString *error) {
            char c;
            [[maybe_unused]] const auto got = ::read(gate, &c, 1);
            const bool ok = TextUtils::writeAtomically(path, bytes, error);
            if (after)
                after((*count)++);
            return ok;
        });
        BackgroundWriter::shared().setTrash([gate = fds_[0]](const QString &path, QString *error) {
            char c;
            [[maybe_unused]] const auto got = ::read(gate, &c, 1);
            return TextUtils::moveToTrash(path, error);
        });
    }
    ~HeldDisk()
    {
        release();
        BackgroundWriter::shared().waitForAll();
        BackgroundWriter::shared().setDisk({});
        BackgroundWriter::shared().setTrash({});
        ::close(fds_[0]);
    }
    HeldDisk(const HeldDisk &) = delete;
    HeldDisk &operator=(const HeldDisk &) = delete;

    // True when the pipe took the byte.
    bool letOneThrough() { return ::write(fds_[1], "x", 1) == 1; }
    void release()
    {
        if (fds_[1] >= 0)
            ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

} // namespace TestSupport
