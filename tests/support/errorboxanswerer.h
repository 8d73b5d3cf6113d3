#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QMessageBox;

namespace fixture {

// The ways a user answers the error box.
enum class Answer {
    Ok,     // a mouse click on OK
    Enter,  // the Return key: OK is the default button
    AltO,   // OK's accelerator
    Cancel, // a mouse click on Cancel
    Escape, // Cancel is the escape button
    Close,  // the box's close button
    None,   // none: the box stays open, as for a user who has walked away
};

// Watches for the program's error box for as long as it lives and answers each box with the
// next answer of its queue, recording its text; once the queue is spent, with OK. Anything
// but OK ends the very process with status 0 and would hide every later failure, so only the
// box's own tests and the probes that look at the exit status queue other answers. The box
// runs its own event loop inside the failed handler, where a test cannot reach: hence the
// polling.
class ErrorBoxAnswerer : public QObject
{
public:
    explicit ErrorBoxAnswerer(QList<Answer> answers = {}, int intervalMs = 5);

    // The answer once the queue is spent; none makes a further box a fatal error, for a
    // probe that knows how many boxes it meets.
    void setThen(std::optional<Answer> then) { then_ = then; }

    // The texts of the boxes answered so far; take() hands them over and starts afresh.
    QStringList texts;
    QStringList take();
    int answered() const { return answered_; }

    // Done with each box while it is up, before it is answered.
    std::function<void(QMessageBox*)> whileOpen;

private:
    void poll();

    QTimer timer_;
    QList<Answer> answers_;
    std::optional<Answer> then_ = Answer::Ok;
    int waited_ = 0; // polls spent waiting for a box to become the active window
    // A button's accelerator clicks it a moment later, so a box stays up for a while after
    // its answer.
    QPointer<QMessageBox> lastAnswered_;
    int answered_ = 0;
};

} // namespace fixture
