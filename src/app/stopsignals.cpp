#include "stopsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace licht {
namespace {

constexpr int caught[] = {SIGTERM, SIGINT};
struct sigaction previous[std::size(caught)];

// The write end of the pipe the handler signals through. A signal handler may do next to
// nothing safely; writing a byte to a pipe is one of the few things it may. The signal may land
// on any thread, one of the toolkit's as well, so the handler reads the end as an atomic that
// needs no lock (a lock could be held by the very thread the handler interrupts).
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(std::function<void()> stop, QObject* parent)
    : QObject(parent), stop_(std::move(stop))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default course
    readEnd_ = ends[0];
    writeEnd.store(ends[1]);
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::received);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal of the same kind takes its default course, so that a
    // program that does not end can still be stopped.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(caught); ++i) {
        sigaction(caught[i], nullptr, &previous[i]);
        // A signal ignored by whoever started us (SIGINT for a job started in the background
        // by a script) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(caught[i], &action, nullptr);
    }
}

StopSignals::~StopSignals()
{
    if (readEnd_ < 0)
        return;
    for (std::size_t i = 0; i < std::size(caught); ++i)
        sigaction(caught[i], &previous[i], nullptr);
    delete notifier_;
    ::close(writeEnd.exchange(-1));
    ::close(readEnd_);
}

void StopSignals::received()
{
    char bytes[16];
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    if (stop_)
        stop_();
}

} // namespace licht
