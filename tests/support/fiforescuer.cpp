/*
 * A background thread waits for stop() and, after each 20 seconds without it, opens the FIFO for
 * writing to release a reader stuck in open.
 */
#include "fiforescuer.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace fixture {

// The thread is the last member declared, so the mutex, the condition and both flags exist before
// watch() uses them.
FifoRescuer::FifoRescuer(const QString& path)
    : path_(QFile::encodeName(path)), thread_([this] { watch(); })
{
}

FifoRescuer::~FifoRescuer()
{
    stop();
}

bool FifoRescuer::stop()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Read without the lock, since the joined thread can no longer write it.
    return rescued_;
}

void FifoRescuer::watch()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
        // With O_NONBLOCK the open fails at once if no reader has the FIFO open, so rescued_ is
        // set only when there was one, and stop() is not kept waiting for the mutex.
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            rescued_ = true;
            ::close(fd);
        }
    }
}

} // namespace fixture
