#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace fixture {

// A reader that blocks opening a FIFO waits for a writer. Should the code under test still
// be stuck after a long while, this plays the writer, which lets the test fail instead of
// hanging.
class FifoRescuer
{
public:
    explicit FifoRescuer(const QString& path);
    ~FifoRescuer();
    FifoRescuer(const FifoRescuer&) = delete;
    FifoRescuer& operator=(const FifoRescuer&) = delete;

    // Returns whether the code under test had to be freed.
    bool stop();

private:
    void watch();

    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

} // namespace fixture
