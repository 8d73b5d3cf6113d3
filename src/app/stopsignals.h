#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace licht {

// SIGTERM (a desktop session logging out, kill) and SIGINT (Ctrl+C in a terminal) ask the
// program to end. While a StopSignals lives, such a signal runs `stop` on the event loop, as
// any other event, instead of killing the process where it stands. One StopSignals at a time.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(std::function<void()> stop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    void received();

    std::function<void()> stop_;
    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace licht
