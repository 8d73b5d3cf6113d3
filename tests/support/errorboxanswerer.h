#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace fixture {

// Watches for the program's error box as long as it lives and answers it with OK,
// recording its text. Cancel would end the very process with status 0 and hide every
// later failure, so a box without an OK button aborts the run instead.
class ErrorBoxAnswerer : public QObject
{
public:
    explicit ErrorBoxAnswerer(int intervalMs = 5);

    // The texts of the boxes answered so far; take() hands them over and starts afresh.
    QStringList texts;
    QStringList take();
    int answered() const { return answered_; }

    // Done while a box is up, before it is answered.
    std::function<void()> whileOpen;

private:
    void answer();

    QTimer timer_;
    int answered_ = 0;
};

} // namespace fixture
