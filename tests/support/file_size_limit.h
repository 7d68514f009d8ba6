#pragma once
// A full disk, as far as this process can tell: files may not grow past a
// size while it lives (writes beyond it fail with EFBIG instead of raising
// SIGXFSZ). Root ignores a read-only folder, so this stands in for one.
#include <sys/resource.h>

#include <csignal>

namespace TestSupport {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    void lift()
    {
        if (lifted_)
            return;
        lifted_ = true;
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    struct rlimit old_;
    void (*oldHandler_)(int) = nullptr;
    bool lifted_ = false;
};

} // namespace TestSupport
