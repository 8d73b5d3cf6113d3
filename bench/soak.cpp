// Long use in one process: 10,000 refreshes switching the lamp on and off, then 1,000
// refreshes whose picture is missing, each answered with OK in the error box. Resident
// memory must not creep and no file descriptor may stay open. Prints one JSON object.
#include "application.h"
#include "tflicht.h"

#include "errorboxanswerer.h"
#include "expected.h"
#include "jpegfixture.h"

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

int refreshes = 10000;
int failedLoads = 1000;
constexpr int baselineAfter = 100;

// The offscreen platform tells about every window hint it cannot carry out; a thousand
// error boxes would bury the result under those lines.
QtMessageHandler defaultHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, text);
}

using fixture::openDescriptors;
using fixture::residentKiB;

// Drives the window one step per event, the way clicks would: every step is delivered by
// the application's own event loop, and a failed load is clicked for, so it ends its
// handler and is put in the error box the way the program does it.
class Soak : public QObject
{
public:
    Soak(licht::Application& app, TFLicht& window, QString pictureDir)
        : app_(app), window_(window), pictureDir_(std::move(pictureDir))
    {
    }

    void start()
    {
        descriptorsBefore_ = openDescriptors();
        next();
    }

    void print() const
    {
        std::printf("{\"refreshes\": %d, \"refresh_rss_kib_after_100\": %lld, "
                    "\"refresh_rss_kib_after_all\": %lld, \"failed_loads\": %d, "
                    "\"boxes_answered\": %d, \"unexpected_boxes\": %d, "
                    "\"failed_rss_kib_after_100\": %lld, \"failed_rss_kib_after_all\": %lld, "
                    "\"fds_before\": %d, \"fds_after\": %d, \"error\": \"%s\"}\n",
                    refreshed_, refreshRss100_, refreshRssEnd_, failed_, answered_, unexpected_,
                    failedRss100_, failedRssEnd_, descriptorsBefore_, descriptorsAfter_,
                    error_.c_str());
    }

    bool ok() const { return error_.empty(); }

private:
    void next()
    {
        QMetaObject::invokeMethod(
            this, [this] { step(); }, Qt::QueuedConnection);
    }

    void step()
    {
        if (done_)
            return;
        // Every step starts from the top-level loop, never from inside an open box.
        if (QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget()) {
            QTimer::singleShot(1, this, [this] { step(); });
            return;
        }
        if (refreshed_ < refreshes) {
            window_.ISLICHT = !window_.ISLICHT;
            window_.REFRESH();
            window_.repaint();
            ++refreshed_;
            if (refreshed_ == baselineAfter)
                refreshRss100_ = residentKiB();
            if (refreshed_ == refreshes) {
                refreshRssEnd_ = residentKiB();
                // An empty folder: every picture REFRESH asks for is missing from now on.
                QDir::setCurrent(emptyDir_.path());
                startAnswering();
            }
            next();
            return;
        }
        if (failed_ > answered_ + unexpected_) {
            finish("an error box was not shown for a failed load");
            return;
        }
        if (failed_ == baselineAfter)
            failedRss100_ = residentKiB();
        if (failed_ == failedLoads) {
            failedRssEnd_ = residentKiB();
            finish(unexpected_ ? "an error box showed an unexpected text" : "");
            return;
        }
        ++failed_;
        next();
        // The picture is missing: the handler fails and the box is answered before the
        // click returns; the next step checks that it was.
        (window_.ISLICHT ? window_.BtAus : window_.BtAn)->click();
    }

    // Every box is answered with OK; its text has to name the picture just asked for.
    void startAnswering()
    {
        answerer_.emplace(QList<fixture::Answer>{}, 1);
        answerer_->whileOpen = [this](QMessageBox* box) {
            const QString wanted = expected::openError(QLatin1String(
                window_.ISLICHT ? expected::picture::yellowLake : expected::picture::blueLake));
            if (box->text().startsWith(wanted))
                ++answered_;
            else
                ++unexpected_;
        };
    }

    void finish(const char* error)
    {
        if (done_)
            return;
        done_ = true;
        error_ = error;
        answerer_.reset();
        QDir::setCurrent(pictureDir_);
        descriptorsAfter_ = openDescriptors();
        app_.terminate();
    }

    licht::Application& app_;
    TFLicht& window_;
    QString pictureDir_;
    QTemporaryDir emptyDir_;
    std::optional<fixture::ErrorBoxAnswerer> answerer_;
    int refreshed_ = 0;
    int failed_ = 0;
    int answered_ = 0;
    int unexpected_ = 0;
    long long refreshRss100_ = 0;
    long long refreshRssEnd_ = 0;
    long long failedRss100_ = 0;
    long long failedRssEnd_ = 0;
    int descriptorsBefore_ = 0;
    int descriptorsAfter_ = 0;
    std::string error_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Optional counts for looking into a failure: licht_bench_soak [refreshes [failed loads]]
    if (argc > 1)
        refreshes = std::max(baselineAfter, std::atoi(argv[1]));
    if (argc > 2)
        failedLoads = std::max(baselineAfter, std::atoi(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(quietHandler);
    const QString pictureDir = QStringLiteral(LICHT_SOURCE_DIR);
    if (!QDir::setCurrent(pictureDir)) {
        std::fprintf(stderr, "cannot enter %s\n", LICHT_SOURCE_DIR);
        return 1;
    }
    licht::Application app(argc, argv);
    Soak* soak = nullptr;
    const int status = app.run([&]() -> QWidget* {
        TFLicht* window = createFLicht();
        QObject::connect(window, &TFLicht::handlerFailed, &app, &licht::Application::reportError,
                         Qt::DirectConnection);
        soak = new Soak(app, *window, pictureDir);
        // Once the window is up and the loop runs.
        QTimer::singleShot(0, soak, [soak] { soak->start(); });
        return window;
    });
    if (!soak)
        return 1;
    soak->print();
    const bool ok = status == licht::Application::exitNormal && soak->ok();
    delete soak;
    return ok ? 0 : 1;
}
