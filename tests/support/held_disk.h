#pragma once
// The library's background writer on a disk that the test holds shut.
#include "library/background_writer.h"
#include "library/text_utils.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

#include <unistd.h>

namespace TestSupport {

// Each write, each move to the Trash and each deletion first waits for a
// byte from a pipe the test controls: one file is written (or moved, or
// deleted) each time the test lets one through, and all of them once it
// releases the disk (or the disk is destroyed). `after` runs on the writer's
// thread after each write, with its number. The real disk, Trash and
// deletion come back after.
class HeldDisk
{
public:
    explicit HeldDisk(std::function<void(int)> after = {})
    {
        if (::pipe(fds_) != 0)
            qFatal("no pipe");
        const auto wait = [gate = fds_[0], arrived = arrived_] {
            ++*arrived;
            char c;
            [[maybe_unused]] const auto got = ::read(gate, &c, 1);
        };
        BackgroundWriter::shared().setDisk([wait, after, count = std::make_shared<int>(0)](
                                               const QString &path, const QByteArray &bytes, QString *error) {
            wait();
            const bool ok = TextUtils::writeAtomically(path, bytes, error);
            if (after)
                after((*count)++);
            return ok;
        });
        BackgroundWriter::shared().setTrash([wait](const QString &path, QString *error) {
            wait();
            return TextUtils::moveToTrash(path, error);
        });
        BackgroundWriter::shared().setRemoval([wait](const QString &path, QString *error) {
            wait();
            return TextUtils::removeFile(path, error);
        });
    }
    ~HeldDisk()
    {
        release();
        BackgroundWriter::shared().waitForAll();
        BackgroundWriter::shared().setDisk({});
        BackgroundWriter::shared().setTrash({});
        BackgroundWriter::shared().setRemoval({});
        ::close(fds_[0]);
    }
    HeldDisk(const HeldDisk &) = delete;
    HeldDisk &operator=(const HeldDisk &) = delete;

    // How many writes, moves and deletions have come to the disk, held or
    // let through: what the writer has taken up, as it waits for the disk.
    int arrived() const { return *arrived_; }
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
    std::shared_ptr<std::atomic<int>> arrived_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace TestSupport
