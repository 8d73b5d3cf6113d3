// No error of a handler ever reaches the toolkit's event delivery. The application object
// of this test notes every exception that arrives in notify(), where it would already have
// unwound through the toolkit's own frames, and fails the test for it; real input drives
// every handler into a failed picture load, and each error box is answered with OK.
#include "application.h"
#include "tflicht.h"

#include "errorboxanswerer.h"
#include "expected.h"
#include "jpegfixture.h"
#include "picturefolder.h"
#include "surroundings.h"

#include <QFile>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

class GuardedApplication : public licht::Application
{
public:
    using licht::Application::Application;

    bool notify(QObject* receiver, QEvent* event) override
    {
        ++delivered;
        const QEvent::Type type = event->type();
        try {
            return licht::Application::notify(receiver, event);
        } catch (const std::exception& error) {
            escaped << QStringLiteral("\"%1\" from event type %2")
                           .arg(QString::fromUtf8(error.what()))
                           .arg(int(type));
        } catch (...) {
            escaped
                << QStringLiteral("an exception of another kind from event type %1").arg(int(type));
        }
        ++escapedEver;
        return false;
    }

    // What reached notify() since the last look, and how many ever did.
    QStringList escaped;
    int escapedEver = 0;
    quint64 delivered = 0;
};

GuardedApplication* guard = nullptr;

// Fails the current test for every exception that reached notify() since the last look.
#define CHECK_NONE_ESCAPED()                                                                       \
    do {                                                                                           \
        const QStringList escaped = std::exchange(guard->escaped, {});                             \
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(u'\n')));                              \
    } while (false)

using expected::errorBox;

} // namespace

class TestNoException : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void failedLoad_data();
    void failedLoad();
    void anotherReceiverTakesTheError();

private:
    QWindow* handle() const { return window_->windowHandle(); }
    QPoint centreOf(const QWidget* control) const { return control->geometry().center(); }
    void perform(const QString& step);

    std::optional<fixture::PictureFolder> folder_;
    std::unique_ptr<fixture::ErrorBoxAnswerer> answerer_;
    TFLicht* window_ = nullptr;
    bool holding_ = false;
};

void TestNoException::init()
{
    const QByteArray grey = fixture::solidJpeg({170, 200}, qRgb(90, 90, 90));
    folder_.emplace(fixture::lakes(grey, grey, grey));
    QVERIFY2(folder_->isValid(), qPrintable(folder_->errorString()));

    answerer_ = std::make_unique<fixture::ErrorBoxAnswerer>();
    holding_ = false;
    window_ = new TFLicht;
    QObject::connect(window_, &TFLicht::handlerFailed, guard, &licht::Application::reportError);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_));
}

void TestNoException::cleanup()
{
    if (holding_)
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, centreOf(window_->PnTz));
    delete window_;
    window_ = nullptr;
    answerer_.reset();
    folder_.reset();
    CHECK_NONE_ESCAPED();
}

void TestNoException::cleanupTestCase()
{
    // The guard was in the way of every event; it saw them all and let none escape.
    QVERIFY(guard->delivered > 0);
    QCOMPARE(guard->escapedEver, 0);
}

// "click An", "click Aus", "space An" (An has the focus), "press Tz", "release Tz" (left
// button on "Tageszeit"), "double-click Image1".
void TestNoException::perform(const QString& step)
{
    if (step == u"click An") {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, centreOf(window_->BtAn));
    } else if (step == u"click Aus") {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, centreOf(window_->BtAus));
    } else if (step == u"space An") {
        QCOMPARE(QApplication::focusWidget(), window_->BtAn);
        QTest::keyClick(handle(), Qt::Key_Space);
    } else if (step == u"press Tz") {
        QTest::mousePress(handle(), Qt::LeftButton, {}, centreOf(window_->PnTz));
        holding_ = true;
    } else if (step == u"release Tz") {
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, centreOf(window_->PnTz));
        holding_ = false;
    } else if (step == u"double-click Image1") {
        QTest::mouseDClick(handle(), Qt::LeftButton, {}, centreOf(window_->Image1));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void TestNoException::failedLoad_data()
{
    QTest::addColumn<QString>("spoilt"); // the picture file that is missing or no JPEG
    QTest::addColumn<bool>("garbage");   // false: missing
    QTest::addColumn<QString>("before"); // a step that still succeeds
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("box");
    // The light state as the failed handler left it.
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("day");

    using namespace expected::picture;
    const QString noYellow = errorBox(expected::openError(yellowLake) + '.');
    const QString noBlue = errorBox(expected::openError(blueLake) + '.');
    const QString noRed = errorBox(expected::openError(redLake) + '.');

    QTest::newRow("BtAnClick by mouse") << yellowLake << false << ""
                                        << "click An" << noYellow << true << false;
    QTest::newRow("BtAnClick by Space") << yellowLake << false << ""
                                        << "space An" << noYellow << true << false;
    QTest::newRow("BtAnClick, no JPEG")
        << yellowLake << true << ""
        << "click An" << errorBox(expected::jpegError() + '.') << true << false;
    QTest::newRow("BtAusClick") << blueLake << false << "click An"
                                << "click Aus" << noBlue << false << false;
    QTest::newRow("PnTzMouseDown") << yellowLake << false << ""
                                   << "press Tz" << noYellow << false << true;
    QTest::newRow("PnTzMouseUp") << blueLake << false << "press Tz"
                                 << "release Tz" << noBlue << false << false;
    QTest::newRow("Image1DblClick") << redLake << false << ""
                                    << "double-click Image1" << noRed << false << false;
}

void TestNoException::failedLoad()
{
    QFETCH(QString, spoilt);
    QFETCH(bool, garbage);
    QFETCH(QString, before);
    QFETCH(QString, failing);
    QFETCH(QString, box);
    QFETCH(bool, light);
    QFETCH(bool, day);

    if (!before.isEmpty())
        perform(before);
    QCOMPARE(answerer_->take(), QStringList());

    const QByteArray good = [&] {
        QFile file(spoilt);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!good.isEmpty());
    if (garbage)
        QVERIFY(fixture::writeFile(spoilt, "no picture at all"));
    else
        QVERIFY(QFile::remove(spoilt));

    const quint64 deliveredBefore = guard->delivered;
    perform(failing);
    CHECK_NONE_ESCAPED();
    QVERIFY(guard->delivered > deliveredBefore);
    QCOMPARE(answerer_->take(), QStringList{box});
    QCOMPARE(window_->ISLICHT, light);
    QCOMPARE(window_->ISTAG, day);
    QVERIFY(!window_->ISALARM);
    QVERIFY(window_->BtAn->isEnabled());

    // After OK the program goes on: with the picture back, the next click works.
    if (holding_)
        perform(QStringLiteral("release Tz"));
    QVERIFY(fixture::writeFile(spoilt, good));
    answerer_->take();
    perform(QStringLiteral("click An"));
    QVERIFY(window_->ISLICHT);
    QCOMPARE(answerer_->take(), QStringList());
}

// A receiver other than the application's error box gets the error as well, and the program
// goes on once it has returned: this one logs it.
void TestNoException::anotherReceiverTakesTheError()
{
    QObject::disconnect(window_, &TFLicht::handlerFailed, nullptr, nullptr);
    QObject::connect(window_, &TFLicht::handlerFailed,
                     [](const QString& message) { qCritical("%s", qUtf8Printable(message)); });
    QVERIFY(QFile::remove(QStringLiteral("Bilder/See_gelb.jpg")));
    QTest::ignoreMessage(QtCriticalMsg,
                         qPrintable(expected::openError(expected::picture::yellowLake)));
    perform(QStringLiteral("click An"));
    CHECK_NONE_ESCAPED();
    QCOMPARE(answerer_->take(), QStringList());
    QVERIFY(window_->ISLICHT);
    perform(QStringLiteral("click Aus"));
    QVERIFY(!window_->ISLICHT);
}

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    guard = &app;
    TestNoException test;
    const int status = QTest::qExec(&test, argc, argv);
    guard = nullptr;
    return status;
}

#include "tst_noexcept.moc"
