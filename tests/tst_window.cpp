// The window's behaviour under real input: the switch buttons, holding a mouse button on
// "Tageszeit", the alarm by double-click, and what the window looks like when a picture
// cannot be loaded. Every test runs in a folder of its own whose Bilder/ holds plain
// one-colour lakes, so the colour Image1 shows tells which file it read.

#include "application.h"
#include "tflicht.h"

#include "errorboxanswerer.h"
#include "expected.h"
#include "jpegfixture.h"
#include "painted.h"
#include "picturefolder.h"
#include "surroundings.h"

#include <QAccessible>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOptionFocusRect>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

// ---- Colours ------------------------------------------------------------------------------

// The window's own colours: yellow, navy, black, cream, gray, red and white.
using namespace expected::colour;

// The test's lakes: far from each other and from every colour above, so that neither a
// JPEG's rounding nor a mix-up can pass for another.
constexpr QRgb yellowLake = qRgb(230, 120, 30); // orange
constexpr QRgb blueLake = qRgb(30, 150, 90);    // green
constexpr QRgb redLake = qRgb(120, 50, 170);    // purple
constexpr QRgb otherLake = qRgb(40, 200, 220);  // cyan

// Stands for "whatever the theme gives" in a table; every real colour is opaque.
constexpr QRgb themeColour = 0;

constexpr int jpegTolerance = 6;
// A text's ink: a glyph's stroke covers whole pixels in the text's own colour; the slack is
// for the smoothing of a stroke that falls between two.
constexpr int inkTolerance = 24;

using expected::hex;
using expected::near;

// ---- Picture files ------------------------------------------------------------------------

QByteArray pngBytes()
{
    return fixture::pngBytes({40, 30}, yellowLake);
}

// Covers all of Image1, so every pixel of it shows the lake.
const QSize lakeSize(170, 200);

const char* const yellowFile = expected::picture::yellowLake;
const char* const blueFile = expected::picture::blueLake;
const char* const redFile = expected::picture::redLake;

void writeFile(const QString& name, const QByteArray& bytes)
{
    if (!fixture::writeFile(name, bytes))
        qFatal("Cannot write the test picture %s", qPrintable(name));
}

void writeLake(const QString& name, QRgb colour, QSize size = lakeSize)
{
    writeFile(name, fixture::solidJpeg(size, colour));
}

// Prepares a picture file as a table row names it: "missing:<file>", "png:<file>",
// "garbage:<file>" or "empty:<file>".
void spoil(const QString& how)
{
    const QString kind = how.section(u':', 0, 0);
    const QString name = how.section(u':', 1);
    if (kind == u"missing")
        QFile::remove(name);
    else if (kind == u"png")
        writeFile(name, pngBytes());
    else if (kind == u"garbage")
        writeFile(name, QByteArray("this is no picture at all").repeated(20));
    else if (kind == u"empty")
        writeFile(name, QByteArray());
    else if (!how.isEmpty())
        qFatal("Unknown spoil %s", qPrintable(how));
}

// ---- The error box ------------------------------------------------------------------------

using fixture::ErrorBoxAnswerer;

// ---- What the window shows ----------------------------------------------------------------

// What Image1 holds: a lake of a known colour, the built-in picture, or nothing at all.
struct Shown
{
    enum Kind { Lake, Initial, Nothing };
    Kind kind = Lake;
    QRgb colour = 0;
};

Shown lake(QRgb colour)
{
    return {Shown::Lake, colour};
}
const Shown initialPicture{Shown::Initial, 0};
const Shown noPicture{Shown::Nothing, 0};

struct Look
{
    QRgb window;
    QRgb panels;
    QRgb text; // of both panels and both labels
    QRgb lamp;
    QString lampText;
    QString timeText;
    Shown picture;
};

// The status texts, for the looks a refresh leaves half done.
const QString lightOn = expected::text::lightOn;
const QString lightOff = expected::text::lightOff;
const QString day = expected::text::day;
const QString night = expected::text::night;
const QString alarmText = expected::text::alarm;

// One of the window's states, with the given lake in its picture.
Look lookOf(const expected::Look& state, QRgb picture)
{
    return {state.window,   state.panels,   state.text,   state.lamp,
            state.lampText, state.timeText, lake(picture)};
}

// The consistent looks of a finished refresh.
Look brightLook(bool lampOn, bool isDay, QRgb picture = yellowLake)
{
    Q_ASSERT(lampOn || isDay);
    using namespace expected::state;
    return lookOf(!isDay ? on : lampOn ? dayOn : dayOff, picture);
}

Look darkLook(QRgb picture = blueLake)
{
    return lookOf(expected::state::off, picture);
}

Look alarmLook(QRgb picture = redLake)
{
    return lookOf(expected::state::alarm, picture);
}

// Where to look in a grab of the window (client coordinates).
const QPoint freeSpot(20, 240); // window surface, no control near
// Inside "Lampe" and "Tageszeit", left of their captions.
const QPoint lampPanelSpot = expected::control::PnL.topLeft() + QPoint(5, 9);
const QPoint timePanelSpot = expected::control::PnTz.topLeft() + QPoint(5, 9);
const QPoint lampCentre = expected::control::ShpL.center();
const QPoint pictureSpot = expected::control::Image1.topLeft() + QPoint(8, 8);

// ---- Input --------------------------------------------------------------------------------

// One press-and-release of a quick series on Image1: where (from a base point), how long
// after the previous press, and with which button.
struct Click
{
    QPoint offset;
    int gap = 0;
    Qt::MouseButton button = Qt::LeftButton;
};

} // namespace

Q_DECLARE_METATYPE(Click)
Q_DECLARE_METATYPE(Look)
Q_DECLARE_METATYPE(std::optional<Look>)

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void states_data();
    void states();
    void switchingTwiceRereadsThePicture_data();
    void switchingTwiceRereadsThePicture();

    void holdingTageszeit_data();
    void holdingTageszeit();
    void inputThatLeavesTageszeitAlone_data();
    void inputThatLeavesTageszeitAlone();
    void releaseWithoutItsPress_data();
    void releaseWithoutItsPress();
    void doubleClickOnTageszeitEndsAtNight_data();
    void doubleClickOnTageszeitEndsAtNight();
    void twoButtonsHeldOnTageszeit_data();
    void twoButtonsHeldOnTageszeit();

    void alarmByDoubleClick_data();
    void alarmByDoubleClick();
    void alarmHandsTheFocusToEnde_data();
    void alarmHandsTheFocusToEnde();
    void secondDoubleClickReappliesTheAlarm();
    void alarmFromTheFreeStripOfThePicture_data();
    void alarmFromTheFreeStripOfThePicture();
    void clicksOnThePicture_data();
    void clicksOnThePicture();

    void failedRefresh_data();
    void failedRefresh();
    void brokenAlarmPictureDoesNotLatch();
    void emptyPictureFile_data();
    void emptyPictureFile();
    void failedPressOnTageszeit_data();
    void failedPressOnTageszeit();
    void holdAcrossTheErrorBox_data();
    void holdAcrossTheErrorBox();

    void keysOnFocusedButton_data();
    void keysOnFocusedButton();
    void mouseButtonsOnButton_data();
    void mouseButtonsOnButton();

    void themeChanges_data();
    void themeChanges();
    void themeChangeWhileTheBoxIsOpen_data();
    void themeChangeWhileTheBoxIsOpen();
    void focusFrameStandsOutFromThePanel_data();
    void focusFrameStandsOutFromThePanel();

private:
    QWindow* handle() const { return window_->windowHandle(); }
    static QPoint centreOf(const QWidget* control) { return control->geometry().center(); }

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void quickClick(QPoint at, int gap, Qt::MouseButton button);
    void pressAfter(QPoint at, int gap, Qt::MouseButton button);
    void startSeries();
    void doubleClick(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    void perform(const QString& steps);
    void holdStep(const QString& step);
    void changeTheme(const QString& change);

    void checkLook(const Look& look);
    void checkUntouched();
    void checkAlarmLatched(bool latched);
    bool boxesWere(const QStringList& prefixes) const;

    std::optional<fixture::PictureFolder> folder_;
    std::unique_ptr<ErrorBoxAnswerer> answerer_;
    TFLicht* window_ = nullptr;
    QImage initial_;
    Qt::MouseButtons held_;
    int lastPress_ = 0;
};

// A check in a helper ends the test at its first failure, as it would inline.
#define CHECK(call)                                                                                \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// The tests' theme: window and text colours that none of the window's states uses, so that
// a control showing the theme's colour where it should show the state's, or the reverse, is
// seen whatever theme the machine has.
const QRgb themeWindow = qRgb(0xC8, 0xD8, 0xE8);
const QRgb themeText = qRgb(0x70, 0x30, 0x90);

QPalette testTheme()
{
    QPalette theme = QApplication::palette();
    theme.setColor(QPalette::Window, themeWindow);
    theme.setColor(QPalette::WindowText, themeText);
    return theme;
}

// Puts the tests' theme, style and font back when a test that changes them ends.
auto themeRestored()
{
    return qScopeGuard([font = QApplication::font(), style = QApplication::style()->name()] {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(testTheme());
        QApplication::setFont(font);
    });
}

void TestWindow::initTestCase()
{
    QApplication::setPalette(testTheme());
}

void TestWindow::init()
{
    folder_.emplace(fixture::lakes(fixture::solidJpeg(lakeSize, yellowLake),
                                   fixture::solidJpeg(lakeSize, blueLake),
                                   fixture::solidJpeg(lakeSize, redLake)));
    QVERIFY2(folder_->isValid(), qPrintable(folder_->errorString()));

    answerer_ = std::make_unique<ErrorBoxAnswerer>();
    held_ = {};
    window_ = new TFLicht;
    QCOMPARE(FLicht, window_);
    // As the shell does with the window it runs.
    QObject::connect(window_, &TFLicht::handlerFailed, qobject_cast<licht::Application*>(qApp),
                     &licht::Application::reportError);
    initial_ = window_->Image1->picture();
    QVERIFY(!initial_.isNull());
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    QCOMPARE(QApplication::focusWidget(), window_->BtAn);
}

void TestWindow::cleanup()
{
    // A button still down would confuse the next test's presses.
    for (Qt::MouseButton button :
         {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton}) {
        if (held_ & button)
            release(freeSpot, button);
    }
    delete window_;
    window_ = nullptr;
    answerer_.reset();
    folder_.reset();
}

// ---- Input helpers ------------------------------------------------------------------------

// All mouse input goes to the window as the window system would deliver it, so the toolkit
// picks the receiving control, keeps a pressed control as the receiver of the release and
// makes double-clicks out of quick presses.
void TestWindow::press(QPoint at, Qt::MouseButton button)
{
    QTest::mousePress(handle(), button, {}, at);
    held_ |= button;
    lastPress_ = QTest::lastMouseTimestamp;
}

void TestWindow::release(QPoint at, Qt::MouseButton button)
{
    QTest::mouseRelease(handle(), button, {}, at);
    held_.setFlag(button, false);
}

void TestWindow::click(QPoint at, Qt::MouseButton button)
{
    press(at, button);
    release(at, button);
}

// A click whose press comes `gap` ms after the previous press. QTest moves its clock on by
// more than the double-click interval after every release; this winds it back.
void TestWindow::quickClick(QPoint at, int gap, Qt::MouseButton button)
{
    CHECK(pressAfter(at, gap, button));
    release(at, button);
}

void TestWindow::pressAfter(QPoint at, int gap, Qt::MouseButton button)
{
    const int pressTime = lastPress_ + gap;
    QTest::lastMouseTimestamp = pressTime - 1; // the press adds 1 ms
    press(at, button);
    QCOMPARE(lastPress_, pressTime);
}

// Lets the next quick click begin a series of its own, well after anything before.
void TestWindow::startSeries()
{
    lastPress_ = QTest::lastMouseTimestamp + 10 * QTest::mouseDoubleClickInterval;
}

// A double-click as a hand makes it: the second press 50 ms after the first. (QTest's own
// mouseDClick() gives both presses the same time stamp; see clicksOnThePicture.)
void TestWindow::doubleClick(QPoint at, Qt::MouseButton button)
{
    startSeries();
    quickClick(at, 0, button);
    quickClick(at, 50, button);
}

// Runs a table's steps: "An" and "Aus" click the buttons, "TzDown"/"TzUp" press and release
// the left button on "Tageszeit", "Dbl" double-clicks the picture.
void TestWindow::perform(const QString& steps)
{
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"An")
            click(centreOf(window_->BtAn));
        else if (step == u"Aus")
            click(centreOf(window_->BtAus));
        else if (step == u"TzDown")
            press(centreOf(window_->PnTz));
        else if (step == u"TzUp")
            release(centreOf(window_->PnTz));
        else if (step == u"Dbl")
            doubleClick(centreOf(window_->Image1));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// ---- Look helpers -------------------------------------------------------------------------

void TestWindow::checkLook(const Look& look)
{
    // Where a row says "the theme's", the theme in force now.
    const auto orTheme = [this](QRgb colour, QPalette::ColorRole role) {
        return colour == themeColour ? window_->palette().color(role).rgb() : colour;
    };
    const QRgb windowColour = orTheme(look.window, QPalette::Window);
    const QRgb panelColour = orTheme(look.panels, QPalette::Window);
    const QRgb text = orTheme(look.text, QPalette::WindowText);
    const QImage shot = window_->grab().toImage();

    // Everything as painted: the window's surface, the inside of both panels, the ink of
    // both captions and of the status texts, and the lamp.
    QCOMPARE(hex(shot.pixel(freeSpot)), hex(windowColour));
    QCOMPARE(hex(shot.pixel(lampPanelSpot)), hex(panelColour));
    QCOMPARE(hex(shot.pixel(timePanelSpot)), hex(panelColour));
    for (const Panel* panel : {window_->PnL, window_->PnTz}) {
        const QRect inside = panel->geometry().adjusted(2, 2, -2, -2);
        const auto ink = painted::inkColour(shot, inside, panelColour);
        QVERIFY2(ink && near(*ink, text, inkTolerance),
                 qPrintable(panel->objectName() + " caption in " + (ink ? hex(*ink) : "nothing") +
                            " instead of " + hex(text)));
    }
    for (const Label* label : {window_->LbL, window_->LbTz}) {
        if (label->caption().isEmpty())
            continue;
        // A text grown into the control below it is covered there (a large font does it).
        QRect area = label->geometry();
        for (const QWidget* below : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (below != label && below->y() > area.y() && below->geometry().intersects(area))
                area.setBottom(below->y() - 1);
        const auto ink = painted::inkColour(shot, area, windowColour);
        QVERIFY2(ink && near(*ink, text, inkTolerance),
                 qPrintable(label->objectName() + " text in " + (ink ? hex(*ink) : "nothing") +
                            " instead of " + hex(text)));
    }
    QCOMPARE(hex(shot.pixel(lampCentre)), hex(look.lamp));
    // The state's colours are painted, never kept in a palette, which is the theme's.
    QWidgetList widgets = window_->findChildren<QWidget*>();
    widgets << window_;
    for (const QWidget* widget : widgets) {
        const QPalette& palette = widget->palette();
        for (QRgb state : {yellow, navy, cream, gray, red}) {
            QVERIFY2(palette.color(QPalette::Window).rgb() != state &&
                         palette.color(QPalette::WindowText).rgb() != state &&
                         palette.color(QPalette::Button).rgb() != state,
                     qPrintable(widget->objectName() + " has " + hex(state) + " in its palette"));
        }
    }

    QCOMPARE(window_->LbL->caption(), look.lampText);
    QCOMPARE(window_->LbTz->caption(), look.timeText);
    QCOMPARE(window_->PnL->caption(), QString::fromUtf8(expected::caption::PnL));
    QCOMPARE(window_->PnTz->caption(), QString::fromUtf8(expected::caption::PnTz));

    const QImage& picture = window_->Image1->picture();
    switch (look.picture.kind) {
    case Shown::Lake:
        QVERIFY(!picture.isNull());
        QVERIFY2(near(picture.pixel(4, 4), look.picture.colour, jpegTolerance),
                 qPrintable(hex(picture.pixel(4, 4)) + " instead of " + hex(look.picture.colour)));
        QVERIFY2(near(shot.pixel(pictureSpot), look.picture.colour, jpegTolerance),
                 qPrintable(hex(shot.pixel(pictureSpot)) + " painted"));
        break;
    case Shown::Initial:
        QVERIFY(picture == initial_);
        QCOMPARE(hex(shot.pixel(pictureSpot)), hex(initial_.pixel(8, 8)));
        break;
    case Shown::Nothing: {
        QVERIFY(picture.isNull());
        const QRect area = window_->Image1->geometry();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shot.pixel(x, y) != look.window)
                    QFAIL(qPrintable(
                        QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(hex(shot.pixel(x, y)))));
            }
        }
        break;
    }
    }
}

// Nothing has refreshed the window yet: it still has the look its layout gave it.
void TestWindow::checkUntouched()
{
    QVERIFY(!window_->ISLICHT);
    QVERIFY(!window_->ISTAG);
    QVERIFY(!window_->ISALARM);
    const Look layout{themeColour, themeColour, themeColour,   white,
                      QString(),   QString(),   initialPicture};
    CHECK(checkLook(layout));
}

void TestWindow::checkAlarmLatched(bool latched)
{
    QCOMPARE(window_->ISALARM, latched);
    QCOMPARE(window_->BtAn->isEnabled(), !latched);
    QCOMPARE(window_->BtAus->isEnabled(), !latched);
    QVERIFY(window_->BtEnde->isEnabled());
}

// The boxes shown so far, one for each prefix, in order.
bool TestWindow::boxesWere(const QStringList& prefixes) const
{
    const QStringList& texts = answerer_->texts;
    if (texts.size() != prefixes.size()) {
        qWarning() << "error boxes:" << texts;
        return false;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!texts[i].startsWith(prefixes[i])) {
            qWarning() << "error box" << texts[i] << "does not start with" << prefixes[i];
            return false;
        }
    }
    return true;
}

// ---- Switch and time of day ---------------------------------------------------------------

void TestWindow::states_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("isDay");
    QTest::addColumn<Look>("look");

    QTest::newRow("switched on") << "An" << true << false << brightLook(true, false);
    QTest::newRow("switched on twice") << "An An" << true << false << brightLook(true, false);
    QTest::newRow("on, by day") << "An TzDown" << true << true << brightLook(true, true);
    QTest::newRow("off, by day") << "TzDown" << false << true << brightLook(false, true);
    QTest::newRow("switched off") << "Aus" << false << false << darkLook();
    QTest::newRow("switched on and off") << "An Aus" << false << false << darkLook();
    QTest::newRow("on again after off") << "An Aus An" << true << false << brightLook(true, false);
    QTest::newRow("off, by day, after on")
        << "An Aus TzDown" << false << true << brightLook(false, true);
}

void TestWindow::states()
{
    QFETCH(QString, steps);
    QFETCH(bool, light);
    QFETCH(bool, isDay);
    QFETCH(Look, look);

    CHECK(perform(steps));
    QCOMPARE(window_->ISLICHT, light);
    QCOMPARE(window_->ISTAG, isDay);
    QCOMPARE(window_->ISALARM, false);
    CHECK(checkLook(look));
    QVERIFY(boxesWere({}));
}

// The same switch twice reads its picture twice: a file replaced in between shows at once.
void TestWindow::switchingTwiceRereadsThePicture_data()
{
    QTest::addColumn<bool>("on");

    QTest::newRow("Einschalten twice") << true;
    QTest::newRow("Ausschalten twice") << false;
}

void TestWindow::switchingTwiceRereadsThePicture()
{
    QFETCH(bool, on);
    QWidget* const button = on ? window_->BtAn : window_->BtAus;
    const auto look = [on](QRgb picture) {
        return on ? brightLook(true, false, picture) : darkLook(picture);
    };

    click(centreOf(button));
    CHECK(checkLook(look(on ? yellowLake : blueLake)));
    writeLake(on ? yellowFile : blueFile, otherLake, QSize(190, 210));
    click(centreOf(button));
    CHECK(checkLook(look(otherLake)));
    QCOMPARE(window_->Image1->picture().size(), QSize(190, 210));
    QVERIFY(boxesWere({}));
}

void TestWindow::holdingTageszeit_data()
{
    QTest::addColumn<bool>("lampOn");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");

    const QPoint panel(173, 329);
    const QPoint outside(-30, -40);
    QTest::newRow("lamp off, left") << false << Qt::LeftButton << panel;
    QTest::newRow("lamp off, right") << false << Qt::RightButton << panel;
    QTest::newRow("lamp off, middle") << false << Qt::MiddleButton << panel;
    QTest::newRow("lamp on, left") << true << Qt::LeftButton << panel;
    QTest::newRow("lamp on, right") << true << Qt::RightButton << panel;
    QTest::newRow("lamp on, middle") << true << Qt::MiddleButton << panel;
    QTest::newRow("released over the picture") << false << Qt::LeftButton << QPoint(200, 100);
    QTest::newRow("released over Einschalten") << false << Qt::LeftButton << QPoint(85, 140);
    QTest::newRow("released outside the window") << false << Qt::LeftButton << outside;
    QTest::newRow("right, released outside the window") << false << Qt::RightButton << outside;
    QTest::newRow("lamp on, released outside the window") << true << Qt::LeftButton << outside;
}

void TestWindow::holdingTageszeit()
{
    QFETCH(bool, lampOn);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);

    if (lampOn)
        click(centreOf(window_->BtAn));
    press(centreOf(window_->PnTz), button);
    QVERIFY(window_->ISTAG);
    CHECK(checkLook(brightLook(lampOn, true)));

    release(releaseAt, button);
    QVERIFY(!window_->ISTAG);
    QCOMPARE(window_->ISLICHT, lampOn);
    CHECK(checkLook(lampOn ? brightLook(true, false) : darkLook()));
    QVERIFY(!window_->BtAn->isDown());
    QVERIFY(boxesWere({}));
}

void TestWindow::inputThatLeavesTageszeitAlone_data()
{
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");

    const QPoint panel(173, 329);
    QTest::newRow("back button on the panel") << panel << Qt::BackButton << panel;
    QTest::newRow("forward button on the panel") << panel << Qt::ForwardButton << panel;
    QTest::newRow("pressed on the window, released on the panel")
        << freeSpot << Qt::LeftButton << panel;
    QTest::newRow("pressed on Lampe, released on the panel")
        << QPoint(60, 281) << Qt::LeftButton << panel;
    QTest::newRow("right, pressed on the picture, released on the panel")
        << QPoint(200, 100) << Qt::RightButton << panel;
    QTest::newRow("pressed on Einschalten, released on the panel")
        << QPoint(85, 140) << Qt::LeftButton << panel;
}

void TestWindow::inputThatLeavesTageszeitAlone()
{
    QFETCH(QPoint, pressAt);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);

    press(pressAt, button);
    CHECK(checkUntouched());
    release(releaseAt, button);
    CHECK(checkUntouched());
    QVERIFY(boxesWere({}));
}

// A release that comes to the panel without its press, as after a press that something else
// took (a modal dialog, another window): it is no release of the panel's, also where the
// panel has been pressed and released before with that button.
void TestWindow::releaseWithoutItsPress_data()
{
    QTest::addColumn<Qt::MouseButton>("clicked"); // a whole click on the panel first
    QTest::addColumn<Qt::MouseButton>("released");

    QTest::newRow("nothing before") << Qt::NoButton << Qt::LeftButton;
    QTest::newRow("after a left click") << Qt::LeftButton << Qt::LeftButton;
    QTest::newRow("after a right click") << Qt::RightButton << Qt::RightButton;
    QTest::newRow("left, after a middle click") << Qt::MiddleButton << Qt::LeftButton;
}

void TestWindow::releaseWithoutItsPress()
{
    QFETCH(Qt::MouseButton, clicked);
    QFETCH(Qt::MouseButton, released);
    QSignalSpy ups(window_->PnTz, &Panel::mouseUp);

    if (clicked != Qt::NoButton) {
        click(centreOf(window_->PnTz), clicked);
        CHECK(checkLook(darkLook()));
    }
    const qsizetype before = ups.size();
    // Straight to the panel: the toolkit routes a release to the widget that saw its press.
    QTest::mouseRelease(window_->PnTz, released, {}, QPoint(20, 9));
    QCOMPARE(ups.size(), before);
    QVERIFY(!window_->ISTAG);
    if (clicked != Qt::NoButton)
        CHECK(checkLook(darkLook()));
    else
        CHECK(checkUntouched());
    QVERIFY(boxesWere({}));
}

void TestWindow::doubleClickOnTageszeitEndsAtNight_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("gap"); // between the presses, ms

    QTest::newRow("left") << Qt::LeftButton << 50;
    QTest::newRow("right") << Qt::RightButton << 50;
    QTest::newRow("middle") << Qt::MiddleButton << 50;
    QTest::newRow("left, both presses at the same instant") << Qt::LeftButton << 0;
}

void TestWindow::doubleClickOnTageszeitEndsAtNight()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, gap);
    const QPoint panel = centreOf(window_->PnTz);
    QSignalSpy downs(window_->PnTz, &Panel::mouseDown);
    QSignalSpy ups(window_->PnTz, &Panel::mouseUp);

    startSeries();
    quickClick(panel, 0, button);
    QVERIFY(!window_->ISTAG);
    // The toolkit turns the second press into a double-click event; it is a press all the
    // same.
    pressAfter(panel, gap, button);
    QVERIFY2(window_->ISTAG, "the second press makes it day");
    release(panel, button);
    QCOMPARE(downs.size(), 2);
    QCOMPARE(ups.size(), 2);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(darkLook()));
    QVERIFY(boxesWere({}));
}

void TestWindow::twoButtonsHeldOnTageszeit_data()
{
    QTest::addColumn<Qt::MouseButton>("first");
    QTest::addColumn<Qt::MouseButton>("second");
    QTest::addColumn<Qt::MouseButton>("releasedFirst");

    QTest::newRow("left, right; left let go")
        << Qt::LeftButton << Qt::RightButton << Qt::LeftButton;
    QTest::newRow("left, right; right let go")
        << Qt::LeftButton << Qt::RightButton << Qt::RightButton;
    QTest::newRow("middle, left; middle let go")
        << Qt::MiddleButton << Qt::LeftButton << Qt::MiddleButton;
}

void TestWindow::twoButtonsHeldOnTageszeit()
{
    QFETCH(Qt::MouseButton, first);
    QFETCH(Qt::MouseButton, second);
    QFETCH(Qt::MouseButton, releasedFirst);
    const QPoint panel = centreOf(window_->PnTz);
    const Qt::MouseButton releasedLast = releasedFirst == first ? second : first;

    press(panel, first);
    press(panel, second);
    QVERIFY(window_->ISTAG);
    CHECK(checkLook(brightLook(false, true)));

    release(panel, releasedFirst);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(darkLook()));

    release(panel, releasedLast);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(darkLook()));
    QVERIFY(boxesWere({}));
}

// ---- Alarm --------------------------------------------------------------------------------

void TestWindow::alarmByDoubleClick_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("light");

    QTest::newRow("from the start") << "" << false;
    QTest::newRow("lamp on") << "An" << true;
    QTest::newRow("lamp off at night") << "An Aus" << false;
    QTest::newRow("by day, released") << "TzDown TzUp" << false;
}

void TestWindow::alarmByDoubleClick()
{
    QFETCH(QString, steps);
    QFETCH(bool, light);
    QSignalSpy doubleClicks(window_->Image1, &PictureBox::doubleClicked);

    CHECK(perform(steps));
    doubleClick(QPoint(200, 100));
    QCOMPARE(doubleClicks.size(), 1);
    CHECK(checkAlarmLatched(true));
    QCOMPARE(window_->ISLICHT, light);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(alarmLook()));

    // The alarm stays: "Tageszeit" no longer reacts and the switch is out of reach.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        press(centreOf(window_->PnTz), button);
        QVERIFY(!window_->ISTAG);
        CHECK(checkLook(alarmLook()));
        release(centreOf(window_->PnTz), button);
        CHECK(checkLook(alarmLook()));
    }
    doubleClick(centreOf(window_->PnTz));
    click(centreOf(window_->BtAn));
    click(centreOf(window_->BtAus));
    QCOMPARE(window_->ISLICHT, light);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(alarmLook()));
    CHECK(checkAlarmLatched(true));
    QVERIFY(boxesWere({}));
}

void TestWindow::alarmHandsTheFocusToEnde_data()
{
    QTest::addColumn<int>("tabs"); // from Einschalten, where the focus starts
    QTest::newRow("from Einschalten") << 0;
    QTest::newRow("from Ausschalten") << 1;
    QTest::newRow("from Ende") << 2;
}

void TestWindow::alarmHandsTheFocusToEnde()
{
    QFETCH(int, tabs);
    QWidget* const expectedBefore[] = {window_->BtAn, window_->BtAus, window_->BtEnde};
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(handle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), expectedBefore[tabs]);

    doubleClick(QPoint(200, 100));
    CHECK(checkAlarmLatched(true));
    QCOMPARE(QApplication::focusWidget(), window_->BtEnde);
    QVERIFY(boxesWere({}));
}

void TestWindow::secondDoubleClickReappliesTheAlarm()
{
    QSignalSpy doubleClicks(window_->Image1, &PictureBox::doubleClicked);
    doubleClick(QPoint(200, 100));
    CHECK(checkLook(alarmLook(redLake)));

    writeLake(redFile, otherLake);
    doubleClick(QPoint(150, 60));
    QCOMPARE(doubleClicks.size(), 2);
    CHECK(checkLook(alarmLook(otherLake)));
    CHECK(checkAlarmLatched(true));
    QVERIFY(boxesWere({}));
}

void TestWindow::alarmFromTheFreeStripOfThePicture_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QSize>("yellowLakeSize");
    QTest::addColumn<QPoint>("at"); // in Image1

    QTest::newRow("below a small lake") << "An" << QSize(100, 80) << QPoint(50, 150);
    QTest::newRow("right of a narrow lake") << "An" << QSize(60, 191) << QPoint(120, 100);
    QTest::newRow("bottom-right corner") << "An" << QSize(100, 80) << QPoint(164, 190);
    QTest::newRow("below the built-in picture") << "" << lakeSize << QPoint(80, 190);
}

void TestWindow::alarmFromTheFreeStripOfThePicture()
{
    QFETCH(QString, steps);
    QFETCH(QSize, yellowLakeSize);
    QFETCH(QPoint, at);

    writeLake(yellowFile, yellowLake, yellowLakeSize);
    CHECK(perform(steps));
    const QPoint inWindow = window_->Image1->mapTo(window_, at);
    const QRgb windowColour = steps.isEmpty() ? themeWindow : yellow;
    QCOMPARE(hex(window_->grab().toImage().pixel(inWindow)), hex(windowColour));

    doubleClick(inWindow);
    CHECK(checkAlarmLatched(true));
    CHECK(checkLook(alarmLook()));
}

void TestWindow::clicksOnThePicture_data()
{
    QTest::addColumn<QList<Click>>("clicks");
    QTest::addColumn<int>("doubleClicks");

    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const auto left = Qt::LeftButton;
    const auto right = Qt::RightButton;
    const auto middle = Qt::MiddleButton;
    const QPoint here;

    QTest::newRow("double-click") << QList<Click>{{}, {here, 50, left}} << 1;
    // What QTest::mouseDClick() sends.
    QTest::newRow("both presses at the same instant") << QList<Click>{{}, {here, 0, left}} << 1;
    QTest::newRow("second press late in the interval")
        << QList<Click>{{}, {here, interval - 10, left}} << 1;
    QTest::newRow("second press too late") << QList<Click>{{}, {here, interval + 10, left}} << 0;
    QTest::newRow("single click") << QList<Click>{Click{}} << 0;
    QTest::newRow("3 px apart both ways") << QList<Click>{{}, {QPoint(3, -3), 50, left}} << 1;
    QTest::newRow("3 px apart the other way") << QList<Click>{{}, {QPoint(-3, 3), 50, left}} << 1;
    QTest::newRow("4 px to the right") << QList<Click>{{}, {QPoint(4, 0), 50, left}} << 0;
    QTest::newRow("4 px up") << QList<Click>{{}, {QPoint(0, -4), 50, left}} << 0;
    QTest::newRow("right double-click") << QList<Click>{{here, 0, right}, {here, 50, right}} << 0;
    QTest::newRow("middle double-click")
        << QList<Click>{{here, 0, middle}, {here, 50, middle}} << 0;
    QTest::newRow("right, then left") << QList<Click>{{here, 0, right}, {here, 50, left}} << 0;
    QTest::newRow("third quick click") << QList<Click>{{}, {here, 50, left}, {here, 50, left}} << 1;
    QTest::newRow("slow click, then a double-click")
        << QList<Click>{{}, {here, interval + 10, left}, {here, 50, left}} << 1;
    QTest::newRow("moved away, then a double-click")
        << QList<Click>{{}, {QPoint(10, 0), 50, left}, {QPoint(10, 0), 50, left}} << 1;
    QTest::newRow("two double-clicks")
        << QList<Click>{{}, {here, 50, left}, {here, interval + 10, left}, {here, 50, left}} << 2;
}

void TestWindow::clicksOnThePicture()
{
    QFETCH(QList<Click>, clicks);
    QFETCH(int, doubleClicks);
    QSignalSpy spy(window_->Image1, &PictureBox::doubleClicked);
    const QPoint base = window_->Image1->mapTo(window_, QPoint(80, 90));

    // The first press comes long after anything before it.
    startSeries();
    for (const Click& each : clicks)
        CHECK(quickClick(base + each.offset, each.gap, each.button));

    QCOMPARE(spy.size(), doubleClicks);
    CHECK(checkAlarmLatched(doubleClicks > 0));
    if (doubleClicks > 0)
        CHECK(checkLook(alarmLook()));
    else
        CHECK(checkUntouched());
}

// ---- Failed picture loads -----------------------------------------------------------------

void TestWindow::failedRefresh_data()
{
    QTest::addColumn<QString>("spoilt");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("light");
    QTest::addColumn<Look>("look");
    QTest::addColumn<QString>("repair");
    QTest::addColumn<Look>("repaired");

    const QString noBlue = expected::openError(blueFile) + '.';
    const QString noYellow = expected::openError(yellowFile) + '.';
    const QString jpegError = expected::jpegError() + '.';
    // Bright refresh done, the dark one stopped at the picture: navy window, the rest bright.
    const Look offHalfway{navy, yellow, black, cream, lightOn, night, lake(yellowLake)};
    // Dark refresh done, the bright one stopped at the picture.
    const Look onHalfway{yellow, navy, cream, gray, lightOff, night, lake(blueLake)};
    // Nothing but the window colour changed; the panels still take the window's colour.
    const Look firstOnHalfway{yellow,    yellow,    themeColour,   white,
                              QString(), QString(), initialPicture};

    QTest::newRow("switched off without the blue lake")
        << "missing:Bilder/See_blau.jpg"
        << "An Aus" << noBlue << false << offHalfway << "Aus" << darkLook();
    QTest::newRow("switched off with a PNG as the blue lake")
        << "png:Bilder/See_blau.jpg"
        << "An Aus" << jpegError << false << offHalfway << "Aus" << darkLook();
    QTest::newRow("first switched on without the yellow lake")
        << "missing:Bilder/See_gelb.jpg"
        << "An" << noYellow << true << firstOnHalfway << "An" << brightLook(true, false);
    QTest::newRow("first switched off without the blue lake")
        << "missing:Bilder/See_blau.jpg"
        << "Aus" << noBlue << false
        << Look{navy, navy, themeColour, white, QString(), QString(), initialPicture} << "Aus"
        << darkLook();
    QTest::newRow("switched on at night without the yellow lake")
        << "missing:Bilder/See_gelb.jpg"
        << "Aus An" << noYellow << true << onHalfway << "An" << brightLook(true, false);
    QTest::newRow("switched on at night, yellow lake no JPEG")
        << "garbage:Bilder/See_gelb.jpg"
        << "Aus An" << jpegError << true << onHalfway << "An" << brightLook(true, false);
    QTest::newRow("released at night without the blue lake")
        << "missing:Bilder/See_blau.jpg"
        << "TzDown TzUp" << noBlue << false
        << Look{navy, yellow, black, gray, lightOff, day, lake(yellowLake)} << "Aus" << darkLook();
}

void TestWindow::failedRefresh()
{
    QFETCH(QString, spoilt);
    QFETCH(QString, steps);
    QFETCH(QString, box);
    QFETCH(bool, light);
    QFETCH(Look, look);
    QFETCH(QString, repair);
    QFETCH(Look, repaired);

    spoil(spoilt);
    CHECK(perform(steps));
    QVERIFY(boxesWere({box}));
    QCOMPARE(window_->ISLICHT, light);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(look));
    CHECK(checkAlarmLatched(false));

    // With the picture back, the next refresh makes the look whole again.
    writeLake(yellowFile, yellowLake);
    writeLake(blueFile, blueLake);
    answerer_->texts.clear();
    CHECK(perform(repair));
    CHECK(checkLook(repaired));
    QVERIFY(boxesWere({}));
}

void TestWindow::brokenAlarmPictureDoesNotLatch()
{
    spoil(QStringLiteral("png:Bilder/See_rot.jpg"));
    click(centreOf(window_->BtAn));
    click(centreOf(window_->BtAus));

    doubleClick(QPoint(200, 100));
    QVERIFY(boxesWere({expected::jpegError() + '.'}));
    // The alarm display stopped at the picture: lamp, window and texts are the alarm's,
    // panels, text colours and picture still the night's.
    const Look halfAlarm{yellow, navy, cream, red, alarmText, alarmText, lake(blueLake)};
    CHECK(checkLook(halfAlarm));
    CHECK(checkAlarmLatched(false));
    // Nothing was disabled, so the window keeps its focus on the button clicked last.
    QCOMPARE(window_->focusWidget(), window_->BtAus);

    // Not latched: "Tageszeit" and the switch still work.
    answerer_->texts.clear();
    press(centreOf(window_->PnTz));
    QVERIFY(window_->ISTAG);
    CHECK(checkLook(brightLook(false, true)));
    release(centreOf(window_->PnTz));
    CHECK(checkLook(darkLook()));
    click(centreOf(window_->BtAn));
    CHECK(checkLook(brightLook(true, false)));
    QVERIFY(boxesWere({}));
}

void TestWindow::emptyPictureFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<Look>("look");
    QTest::addColumn<bool>("latched");

    QTest::newRow("blue lake") << blueFile << "An Aus"
                               << Look{navy, navy, cream, gray, lightOff, night, noPicture}
                               << false;
    QTest::newRow("yellow lake") << yellowFile << "An"
                                 << Look{yellow, yellow, black, cream, lightOn, night, noPicture}
                                 << false;
    QTest::newRow("red lake") << redFile << "An Aus Dbl"
                              << Look{yellow, yellow, black, red, alarmText, alarmText, noPicture}
                              << true;
}

void TestWindow::emptyPictureFile()
{
    QFETCH(QString, file);
    QFETCH(QString, steps);
    QFETCH(Look, look);
    QFETCH(bool, latched);

    writeFile(file, QByteArray());
    CHECK(perform(steps));
    CHECK(checkLook(look));
    CHECK(checkAlarmLatched(latched));
    QVERIFY(boxesWere({}));
}

// The press fails half-way, at the yellow lake, and its error box takes the hold with it:
// after OK the panel is not held, whether the press came by the mouse or by the panel's Press
// action, and the release that belongs to it reaches no handler. The release comes either
// while the box is still open (as a hand lets go before it reaches OK) or after the box has
// been answered; an action's release comes only after, and only where it is offered. So it
// stays day, as far as the failed refresh got, until the next press there.
void TestWindow::failedPressOnTageszeit_data()
{
    QTest::addColumn<bool>("byAction");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<bool>("whileBoxOpen");
    QTest::addColumn<bool>("clickedBefore"); // an ordinary press and release on the panel

    const QPoint panel(173, 329);
    const QPoint outside(-30, -40);
    const Qt::MouseButton left = Qt::LeftButton;
    QTest::newRow("Press action, then Release") << true << left << panel << false << false;
    QTest::newRow("Press action after a mouse click, then Release")
        << true << left << panel << false << true;
    QTest::newRow("left, on the panel, box open") << false << left << panel << true << false;
    QTest::newRow("left, on the panel, box answered") << false << left << panel << false << false;
    QTest::newRow("right, on the panel, box answered")
        << false << Qt::RightButton << panel << false << false;
    QTest::newRow("left, outside, box open") << false << left << outside << true << false;
    QTest::newRow("left, outside, box answered") << false << left << outside << false << false;
    QTest::newRow("left after a click, box answered") << false << left << panel << false << true;
}

void TestWindow::failedPressOnTageszeit()
{
    QFETCH(bool, byAction);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, whileBoxOpen);
    QFETCH(bool, clickedBefore);
    const QPoint panel = centreOf(window_->PnTz);
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(window_->PnTz)->actionInterface();
    QVERIFY(actions);
    const QString pressAction = QAccessibleActionInterface::pressAction();
    const QString releaseAction = QStringLiteral("Release");
    const Look dayHalfway{yellow, yellow, themeColour, white, QString(), QString(), initialPicture};
    // After a whole click the window was dark; the bright refresh stopped at its picture.
    const Look darkDayHalfway{yellow, navy, cream, gray, lightOff, night, lake(blueLake)};

    if (clickedBefore) {
        click(panel, button);
        CHECK(checkLook(darkLook()));
    }
    spoil(QStringLiteral("missing:Bilder/See_gelb.jpg"));
    // The box takes the hold as it opens, not as it closes: while it is open the panel is
    // not held either.
    QStringList offeredWhileOpen;
    answerer_->whileOpen = [&](QMessageBox*) {
        offeredWhileOpen = actions->actionNames();
        if (whileBoxOpen)
            release(releaseAt, button);
    };
    if (byAction) {
        actions->doAction(pressAction);
        QCoreApplication::processEvents();
    } else {
        press(panel, button);
    }
    answerer_->whileOpen = nullptr;
    QVERIFY(boxesWere({expected::openError(yellowFile) + '.'}));
    QVERIFY2(!offeredWhileOpen.contains(releaseAction), "the panel is held while the box is open");
    QVERIFY(offeredWhileOpen.contains(pressAction));
    QVERIFY2(!actions->actionNames().contains(releaseAction), "the panel is still held");
    QVERIFY(actions->actionNames().contains(pressAction));
    if (byAction) {
        actions->doAction(releaseAction);
        QCoreApplication::processEvents();
    } else if (held_ & button) {
        release(releaseAt, button);
    }

    QVERIFY2(window_->ISTAG, "the release was handled");
    CHECK(checkLook(clickedBefore ? darkDayHalfway : dayHalfway));

    // With the picture back, the next press and release on the panel work as ever.
    writeLake(yellowFile, yellowLake);
    answerer_->texts.clear();
    press(panel, button);
    QVERIFY(window_->ISTAG);
    CHECK(checkLook(brightLook(false, true)));
    release(panel, button);
    QVERIFY(!window_->ISTAG);
    CHECK(checkLook(darkLook()));
    QVERIFY(boxesWere({}));
}

// A hold on "Tageszeit" that the error box comes in the middle of. What the box takes is the
// press whose own refresh opened it: its release reaches nothing. Every other hold outlasts
// the box: a button held on the panel since before it (or the panel's Press action) makes it
// night when it is let go of, over the panel or elsewhere, also where it was let go of while
// the box was open (then once the box has gone, as no handler runs before); and a press and
// release after the box act as ever while another button is still down from before it or
// from while it was open.
//
// The steps: "down:<b>" presses on the panel, "up:<b>" releases over it, "out:<b>" releases
// outside the window, where <b> is L, R or M for a mouse button and A for the panel's Press
// and Release actions; "Space" clicks the focused Einschalten. "=day" or "=night" after a
// step is the time of day it leaves. The opener fails at the yellow lake and opens the box;
// the lake is back before the box is answered.
void TestWindow::holdAcrossTheErrorBox_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("whileOpen");
    QTest::addColumn<QString>("after");
    const auto row = [](const char* name, const char* before, const char* opener,
                        const char* whileOpen, const char* after) {
        QTest::newRow(name) << before << opener << whileOpen << after;
    };

    // Held since before a box that Einschalten opened.
    row("left held, let go on the panel after OK", "down:L=day", "Space", "", "up:L=night");
    row("right held, let go on the panel after OK", "down:R=day", "Space", "", "up:R=night");
    row("middle held, let go outside after OK", "down:M=day", "Space", "", "out:M=night");
    row("left held, let go outside after OK", "down:L=day", "Space", "", "out:L=night");
    row("left held, let go on the panel while open", "down:L=day", "Space", "up:L", "");
    row("right held, let go outside while open", "down:R=day", "Space", "out:R", "");
    row("left held, right clicked after OK", "down:L=day", "Space", "",
        "down:R=day up:R=night up:L=night");
    row("left held, right pressed after OK, left let go first", "down:L=day", "Space", "",
        "down:R=day up:L=night up:R=night");
    row("Press action held, Release after OK", "down:A=day", "Space", "", "up:A=night");
    // An action does nothing while the box is open: the panel stays held.
    row("Press action held, Release while open and after OK", "down:A=day", "Space", "up:A",
        "up:A=night");
    row("Press action and left held, left let go first", "down:A=day down:L=day", "Space", "",
        "up:L=night up:A=night");

    // The press that opened the box holds nothing; another button is still down.
    row("right's press failed, left clicked, right let go last", "", "down:R", "",
        "down:L=day up:L=night up:R=night");
    row("right's press failed, left pressed, right let go first", "", "down:R", "",
        "down:L=day up:R=day up:L=night");
    row("left's press failed, right clicked, left let go last", "", "down:L", "",
        "down:R=day up:R=night up:L=night");
    row("left's press failed, right pressed, left let go first", "", "down:L", "",
        "down:R=day up:L=day up:R=night");
    row("left held, right's press failed, right let go first", "down:L=day", "down:R", "",
        "up:R=day up:L=night");
    row("left held, right's press failed, left let go first", "down:L=day", "down:R", "",
        "up:L=night up:R=night");

    // A button pressed while the box was open holds nothing, and is still down after it.
    row("right pressed while open, left clicked, right let go last", "", "Space", "down:R",
        "down:L=day up:L=night up:R=night");
    row("right pressed while open, left pressed, right let go first", "", "Space", "down:R",
        "down:L=day up:R=day up:L=night");
    row("left pressed while open, right pressed, left let go first", "", "Space", "down:L",
        "down:R=day up:L=day up:R=night");
}

void TestWindow::holdStep(const QString& step)
{
    const QString what = step.section(u'=', 0, 0);
    const QString day = step.section(u'=', 1);
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(window_->PnTz)->actionInterface();
    const QPoint panel = centreOf(window_->PnTz);
    const QString kind = what.section(u':', 0, 0);
    const QString which = what.section(u':', 1);
    const Qt::MouseButton button = which == u"R"   ? Qt::RightButton
                                   : which == u"M" ? Qt::MiddleButton
                                                   : Qt::LeftButton;
    if (what == u"Space") {
        QTest::keyClick(handle(), Qt::Key_Space);
    } else if (which == u"A" && (kind == u"down" || kind == u"up")) {
        // Only what is offered: the other one is not there to be run.
        const QString name =
            kind == u"down" ? QAccessibleActionInterface::pressAction() : QStringLiteral("Release");
        if (actions->actionNames().contains(name))
            actions->doAction(name);
    } else if (kind == u"down") {
        press(panel, button);
    } else if (kind == u"up") {
        release(panel, button);
    } else if (kind == u"out") {
        release(QPoint(-30, -40), button);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    // Whatever the step set off in the event loop has happened.
    QCoreApplication::processEvents();
    if (!day.isEmpty())
        QVERIFY2(window_->ISTAG == (day == u"day"), qPrintable(step + ": it is not " + day));
}

void TestWindow::holdAcrossTheErrorBox()
{
    QFETCH(QString, before);
    QFETCH(QString, opener);
    QFETCH(QString, whileOpen);
    QFETCH(QString, after);
    const auto steps = [](const QString& list) { return list.split(u' ', Qt::SkipEmptyParts); };

    for (const QString& step : steps(before))
        CHECK(holdStep(step));
    spoil(QStringLiteral("missing:Bilder/See_gelb.jpg"));
    bool wasOpen = false;
    answerer_->whileOpen = [&](QMessageBox*) {
        wasOpen = true;
        writeLake(yellowFile, yellowLake);
        const bool isDay = window_->ISTAG;
        const bool light = window_->ISLICHT;
        for (const QString& step : steps(whileOpen)) {
            holdStep(step);
            // No handler runs while the box is open.
            QCOMPARE(window_->ISTAG, isDay);
            QCOMPARE(window_->ISLICHT, light);
        }
    };
    CHECK(holdStep(opener));
    answerer_->whileOpen = nullptr;
    QVERIFY(wasOpen);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(boxesWere({expected::openError(yellowFile) + '.'}));
    for (const QString& step : steps(after))
        CHECK(holdStep(step));

    QVERIFY2(!window_->ISTAG, "it ends by day");
    const bool lampOn = opener == u"Space";
    CHECK(checkLook(lampOn ? brightLook(true, false) : darkLook()));
    // Nothing is held any more: the next press and release on the panel work as ever.
    CHECK(holdStep(QStringLiteral("down:L=day")));
    CHECK(holdStep(QStringLiteral("up:L=night")));
    QVERIFY(boxesWere({expected::openError(yellowFile) + '.'}));
}

// ---- Buttons ------------------------------------------------------------------------------

void TestWindow::keysOnFocusedButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("clicks");

    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << true;
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << true;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << true;
    QTest::newRow("Escape") << Qt::Key_Escape << Qt::KeyboardModifiers() << false;
}

void TestWindow::keysOnFocusedButton()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, clicks);

    QCOMPARE(QApplication::focusWidget(), window_->BtAn);
    QTest::keyPress(handle(), key, modifiers);
    // Nothing happens before the key comes up.
    CHECK(checkUntouched());
    QTest::keyRelease(handle(), key, modifiers);
    QCOMPARE(window_->ISLICHT, clicks);
    if (clicks)
        CHECK(checkLook(brightLook(true, false)));
    else
        CHECK(checkUntouched());
    QCOMPARE(QApplication::focusWidget(), window_->BtAn);
    QVERIFY(boxesWere({}));
}

void TestWindow::mouseButtonsOnButton_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("clicks");

    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void TestWindow::mouseButtonsOnButton()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, clicks);

    // Ausschalten first, as the lamp is off already: a click shows only by its refresh.
    click(centreOf(window_->BtAus), button);
    if (clicks)
        CHECK(checkLook(darkLook()));
    else
        CHECK(checkUntouched());
    click(centreOf(window_->BtAn), button);
    QCOMPARE(window_->ISLICHT, clicks);
    if (clicks)
        CHECK(checkLook(brightLook(true, false)));
    else
        CHECK(checkUntouched());
    QVERIFY(boxesWere({}));
}

// ---- The desktop's theme ---------------------------------------------------------------

// A change of the desktop's theme while the program runs, as the toolkit or a theme tool
// makes it: "theme tool" hands every widget a palette of its own, as qt6ct does when its
// settings file is written anew; "dark" switches the application's palette to a dark one,
// "dark and back" to it and back again; "style" and "font" change the style and the font.
void TestWindow::changeTheme(const QString& change)
{
    QPalette dark = testTheme();
    dark.setColor(QPalette::Window, qRgb(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, qRgb(0xE0, 0xE0, 0xE0));
    dark.setColor(QPalette::Button, qRgb(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, qRgb(0xE0, 0xE0, 0xE0));
    if (change == u"theme tool") {
        QPalette scheme = testTheme();
        scheme.setColor(QPalette::Window, qRgb(0x22, 0x20, 0x20));
        scheme.setColor(QPalette::WindowText, qRgb(0xD0, 0xC0, 0x60));
        for (QWidget* widget : QApplication::allWidgets())
            widget->setPalette(scheme);
    } else if (change == u"dark") {
        QApplication::setPalette(dark);
    } else if (change == u"dark and back") {
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        QApplication::setPalette(testTheme());
    } else if (change == u"style") {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    } else if (change == u"font") {
        QFont bigger = QApplication::font();
        bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
        QApplication::setFont(bigger);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown change ") + change));
    }
    QCoreApplication::processEvents();
}

void TestWindow::themeChanges_data()
{
    QTest::addColumn<QString>("steps");   // before the change, with the pictures there
    QTest::addColumn<QString>("without"); // then with no pictures, before the change
    QTest::addColumn<QString>("after");   // after the change, still with no pictures
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("change");
    QTest::addColumn<Look>("look");

    const QString noBlue = expected::openError(blueFile) + '.';
    const QString noYellow = expected::openError(yellowFile) + '.';
    const Look start{themeColour, themeColour, themeColour,   white,
                     QString(),   QString(),   initialPicture};
    // Nothing but the window's colour changed: the panels show the window's.
    const Look firstOnHalfway{yellow,    yellow,    themeColour,   white,
                              QString(), QString(), initialPicture};
    const Look firstOffHalfway{navy,      navy,      themeColour,   white,
                               QString(), QString(), initialPicture};
    const Look offHalfway{navy, yellow, black, cream, lightOn, night, lake(yellowLake)};
    const Look alarmHalfway{yellow, navy, cream, red, alarmText, alarmText, lake(blueLake)};

    struct State
    {
        const char* name;
        const char* steps;
        const char* without;
        const char* after;
        QStringList boxes;
        Look look;
    };
    const State states[] = {
        {"at start", "", "", "", {}, start},
        {"switched on", "An", "", "", {}, brightLook(true, false)},
        {"day held", "TzDown", "", "", {}, brightLook(false, true)},
        {"off at night", "An Aus", "", "", {}, darkLook()},
        {"alarm", "Dbl", "", "", {}, alarmLook()},
        {"off failed after on", "An", "Aus", "", {noBlue}, offHalfway},
        {"alarm failed at night",
         "Aus",
         "Dbl",
         "",
         {expected::openError(redFile) + '.'},
         alarmHalfway},
        // A change before the first handler; the panels then follow the window's colour.
        {"first on fails after the change", "", "", "An", {noYellow}, firstOnHalfway},
        {"first on, then off fail after the change",
         "",
         "",
         "An Aus",
         {noYellow, noBlue},
         firstOffHalfway},
        {"first on failed, then off fails after the change",
         "",
         "An",
         "Aus",
         {noYellow, noBlue},
         firstOffHalfway},
    };
    for (const State& state : states)
        for (const char* change : {"theme tool", "dark", "dark and back", "style", "font"})
            QTest::addRow("%s, %s", state.name, change)
                << state.steps << state.without << state.after << state.boxes << change
                << state.look;
}

// The colours of the state are the window's own, painted from what its handlers set: a theme
// that changes its colours, its style or its font while the program runs takes none of them
// away, and reads no picture. What still shows the theme's colours (the window before the
// first handler, the panels until they have a colour of their own, the texts until one is
// set) shows the new theme's, and a panel without a colour of its own follows the window's
// as ever.
void TestWindow::themeChanges()
{
    QFETCH(QString, steps);
    QFETCH(QString, without);
    QFETCH(QString, after);
    QFETCH(QStringList, boxes);
    QFETCH(QString, change);
    QFETCH(Look, look);

    const auto restore = themeRestored();

    CHECK(perform(steps));
    // From here on every picture is missing: a refresh that the change caused would show.
    for (const char* lake : {yellowFile, blueFile, redFile})
        QVERIFY(QFile::remove(QString::fromUtf8(lake)));
    CHECK(perform(without));
    const qsizetype before = answerer_->texts.size();

    CHECK(changeTheme(change));
    QCOMPARE(answerer_->texts.size(), before);
    CHECK(perform(after));
    QVERIFY(boxesWere(boxes));
    CHECK(checkLook(look));
    // The buttons wear the theme's colours, as a stock button does, whatever the window shows.
    const QPalette theme =
        change == u"theme tool" ? window_->palette() : QApplication::palette("QPushButton");
    for (const Button* button : {window_->BtAn, window_->BtAus, window_->BtEnde})
        QVERIFY2(button->palette() == theme, qPrintable(button->objectName()));
}

// The theme changes while the error box of a failed first switch-on is open: the window
// behind it goes on repainting, in the state's colours as far as the refresh got and in the
// new theme's where the state has none; the panels still follow the window.
void TestWindow::themeChangeWhileTheBoxIsOpen_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"theme tool", "dark", "dark and back", "style", "font"})
        QTest::newRow(change) << change;
}

void TestWindow::themeChangeWhileTheBoxIsOpen()
{
    QFETCH(QString, change);
    const auto restore = themeRestored();
    const Look firstOnHalfway{yellow,    yellow,    themeColour,   white,
                              QString(), QString(), initialPicture};

    spoil(QStringLiteral("missing:Bilder/See_gelb.jpg"));
    bool checked = false;
    answerer_->whileOpen = [&](QMessageBox*) {
        changeTheme(change);
        checkLook(firstOnHalfway);
        checked = true;
    };
    click(centreOf(window_->BtAn));
    answerer_->whileOpen = nullptr;
    QVERIFY(checked);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(boxesWere({expected::openError(yellowFile) + '.'}));
    CHECK(checkLook(firstOnHalfway));
}

// Whether `style` draws its focus frame from the colour it is told the frame lies on, as the
// Windows style's dotted frame does: on the same ground, two such colours give two frames.
bool focusFrameFollowsBackground(QStyle* style)
{
    const auto frameFor = [style](const QColor& background) {
        QImage image(12, 12, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QStyleOptionFocusRect focus;
        focus.rect = image.rect();
        focus.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = background;
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter);
        return image;
    };
    return frameFor(QColor(navy)) != frameFor(QColor(yellow));
}

// The contrast of two colours as the accessibility guidelines measure it, from 1 (none) to
// 21 (black on white); a focus indicator wants at least 3.
double contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb colour) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
               0.0722 * linear(qBlue(colour));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A panel reached by the arrow keys shows the style's focus frame, and where the style draws
// it from the colour behind it, it is drawn from the colour the panel shows, in every state:
// it stands out from the panel, never drawn for the theme's colour that the panel does not
// show.
void TestWindow::focusFrameStandsOutFromThePanel_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("spoilt"); // as spoil() takes it
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QRgb>("panel"); // the colour it shows, themeColour for the theme's

    const struct
    {
        const char* name;
        const char* spoilt;
        const char* steps;
        QRgb panel;
    } states[] = {
        {"at start", "", "", themeColour},
        {"switched on", "", "An", yellow},
        {"switched off", "", "Aus", navy},
        {"by day", "", "TzDown", yellow},
        {"night after day", "", "TzDown TzUp", navy},
        {"alarm", "", "Dbl", yellow},
        // The first refresh stops at its picture: the panel has no colour of its own yet and
        // shows the window's.
        {"switched off, no picture", "missing:Bilder/See_blau.jpg", "Aus", navy},
    };
    // The styles that come with the toolkit itself.
    for (const char* style : {"Windows", "Fusion"})
        for (const auto& state : states)
            QTest::addRow("%s, %s", style, state.name)
                << QString::fromLatin1(style) << state.spoilt << state.steps << state.panel;
}

void TestWindow::focusFrameStandsOutFromThePanel()
{
    QFETCH(QString, style);
    QFETCH(QString, spoilt);
    QFETCH(QString, steps);
    QFETCH(QRgb, panel);
    const auto restore = themeRestored();
    QStyle* const made = QStyleFactory::create(style);
    if (!made)
        QSKIP("the toolkit here has no such style");
    QApplication::setStyle(made);
    if (!focusFrameFollowsBackground(made))
        QSKIP("this style draws its focus frame in colours of its own, whatever lies behind it");

    spoil(spoilt);
    CHECK(perform(steps));
    QCOMPARE(window_->PnL->color().isValid(), spoilt.isEmpty() && !steps.isEmpty());
    // The keys go to the window again once the error box has gone.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    window_->BtEnde->setFocus();
    QTest::keyClick(handle(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), window_->PnL);

    const QRgb inside =
        panel == themeColour ? window_->palette().color(QPalette::Window).rgb() : panel;
    const QImage shot = window_->grab().toImage();
    const QRect bevel = window_->PnL->geometry();
    QCOMPARE(hex(shot.pixel(lampPanelSpot)), hex(inside));
    // Along the top and the left, just inside the bevel, clear of the caption.
    for (const QRect& side : {QRect(bevel.left() + 1, bevel.top() + 1, bevel.width() - 2, 1),
                              QRect(bevel.left() + 1, bevel.top() + 1, 1, bevel.height() - 2)}) {
        const auto frame = painted::inkColour(shot, side, inside);
        QVERIFY2(frame, "no focus frame");
        QVERIFY2(contrast(*frame, inside) >= 3,
                 qPrintable(QStringLiteral("a frame in %1 on the panel's %2: contrast %3")
                                .arg(hex(*frame), hex(inside))
                                .arg(contrast(*frame, inside), 0, 'f', 2)));
    }
}

int main(int argc, char** argv)
{
    licht::Application app(argc, argv);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
