// Where the window opens: at its layout position where the screen has room for the whole
// window with its frame, and otherwise at the nearest position that does.
#include "placement.h"
#include "tflicht.h"

#include "expected.h"
#include "surroundings.h"

#include <QScreen>
#include <QtTest>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placeWindow_data();
    void placeWindow();
    void fitsWithAnyFrame_data();
    void fitsWithAnyFrame();
    void shownOnTheScreen();
};

void TestPlacement::placeWindow_data()
{
    QTest::addColumn<QPoint>("requested");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("placed");

    const QPoint layout = expected::client.topLeft();
    // openbox's frame around the 313 x 409 client area: 1-px borders, a 20-px title bar and
    // a 5-px handle at the bottom.
    const QSize framed(315, 434);
    const QSize bare = expected::client.size();

    QTest::newRow("1600x900, framed: stays")
        << layout << framed << QRect(0, 0, 1600, 900) << 1.0 << layout;
    QTest::newRow("1600x900, no frame: stays")
        << layout << bare << QRect(0, 0, 1600, 900) << 1.0 << layout;
    QTest::newRow("right edge exactly on the screen's: stays")
        << layout << framed << QRect(0, 0, 1333, 562) << 1.0 << layout;
    QTest::newRow("one pixel too narrow and too low: one pixel in")
        << layout << framed << QRect(0, 0, 1332, 561) << 1.0 << QPoint(1017, 127);
    QTest::newRow("1280x1024, framed")
        << layout << framed << QRect(0, 0, 1280, 1024) << 1.0 << QPoint(965, 128);
    QTest::newRow("1024x768, framed")
        << layout << framed << QRect(0, 0, 1024, 768) << 1.0 << QPoint(709, 128);
    QTest::newRow("1024x768, no frame")
        << layout << bare << QRect(0, 0, 1024, 768) << 1.0 << QPoint(711, 128);
    QTest::newRow("800x600, framed")
        << layout << framed << QRect(0, 0, 800, 600) << 1.0 << QPoint(485, 128);
    QTest::newRow("too low only") << layout << framed << QRect(0, 0, 1600, 500) << 1.0
                                  << QPoint(1018, 66);
    QTest::newRow("larger than the screen: top-left corner on it")
        << layout << framed << QRect(0, 0, 300, 400) << 1.0 << QPoint(0, 0);
    QTest::newRow("a panel along the top and left: kept clear of it")
        << layout << framed << QRect(48, 32, 976, 736) << 1.0 << QPoint(709, 128);
    QTest::newRow("asked for under the panel: moved out from under it")
        << QPoint(0, 0) << framed << QRect(48, 32, 976, 736) << 1.0 << QPoint(48, 32);
    QTest::newRow("larger than the area beside a panel: the area's corner")
        << layout << framed << QRect(48, 32, 300, 400) << 1.0 << QPoint(48, 32);
    QTest::newRow("a screen to the right of the request")
        << layout << framed << QRect(1600, 0, 1024, 768) << 1.0 << QPoint(1600, 128);
    QTest::newRow("no area: as asked") << layout << framed << QRect() << 1.0 << layout;

    // Device-independent pixels. At 2x openbox draws a 32-px title bar, 16 of these; at a
    // scale other than 1 the frame is counted 2 pixels larger, against the toolkit's rounding.
    QTest::newRow("2560x1440 at 2x")
        << layout << QSize(315, 428) << QRect(0, 0, 1280, 720) << 2.0 << QPoint(963, 128);
    QTest::newRow("2560x1440 at 1.5x: stays")
        << layout << QSize(315, 429) << QRect(0, 0, 1707, 960) << 1.5 << layout;
    QTest::newRow("1024x768 at 1.5x: both axes")
        << layout << QSize(315, 429) << QRect(0, 0, 683, 512) << 1.5 << QPoint(366, 81);
    QTest::newRow("1280x1024 at 1.25x")
        << layout << QSize(315, 431) << QRect(0, 0, 1024, 819) << 1.25 << QPoint(707, 128);
    QTest::newRow("1024x768 at 2x: too tall, title bar on the screen")
        << layout << QSize(315, 428) << QRect(0, 0, 512, 384) << 2.0 << QPoint(195, 0);
}

void TestPlacement::placeWindow()
{
    QFETCH(QPoint, requested);
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(qreal, ratio);
    QFETCH(QPoint, placed);

    QCOMPARE(licht::placeWindow(requested, frame, available, ratio), placed);
}

void TestPlacement::fitsWithAnyFrame_data()
{
    QTest::addColumn<QPoint>("requested");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("fits");

    // The largest frame counted on is 32 pixels at the sides and the bottom and 96 at the top:
    // at its layout position the window has room for it where the free area reaches
    // 1018 + 32 + 313 + 32 = 1395 across and 128 + 96 + 409 + 32 = 665 down. Any less, and a
    // frame a manager may draw could change where the window opens.
    const QPoint layout = expected::client.topLeft();
    QTest::newRow("room to spare") << layout << QRect(0, 0, 1920, 1200) << true;
    QTest::newRow("room for the largest frame exactly") << layout << QRect(0, 0, 1395, 665) << true;
    QTest::newRow("a pixel too narrow") << layout << QRect(0, 0, 1394, 665) << false;
    QTest::newRow("a pixel too short") << layout << QRect(0, 0, 1395, 664) << false;
    QTest::newRow("a panel along the bottom takes the room")
        << layout << QRect(0, 0, 1920, 652) << false;
    QTest::newRow("asked for under a panel along the top and left")
        << QPoint(0, 0) << QRect(48, 32, 1872, 1168) << false;
}

void TestPlacement::fitsWithAnyFrame()
{
    QFETCH(QPoint, requested);
    QFETCH(QRect, available);
    QFETCH(bool, fits);

    QCOMPARE(licht::fitsWithAnyFrame(requested, expected::client.size(), available), fits);
}

void TestPlacement::shownOnTheScreen()
{
    // The offscreen platform's one screen is 800 x 800, and it puts a 2-px frame around a
    // window once the window shows. The window, built at its layout position, is moved onto
    // the screen with its frame, and only as far as needed.
    TFLicht window;
    QCOMPARE(window.pos(), expected::client.topLeft());
    const QRect available = window.screen()->availableGeometry();
    if (available != QRect(0, 0, 800, 800))
        QSKIP("the offscreen screen is not 800 x 800");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.frameGeometry(), QRect(483, 128, 317, 413));
    QCOMPARE(window.geometry(), QRect(485, 130, 313, 409));
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
