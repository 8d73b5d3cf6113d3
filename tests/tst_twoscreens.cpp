// Two screens side by side, as Qt's offscreen platform makes them from a configuration file:
// the window opens on the screen that holds its layout position, wholly on that screen, or,
// where no screen holds it, on the screen that holds the window's middle. One arrangement per
// run (LICHT_SCREENS names it), as the platform reads its screens once, when the application
// starts.
#include "tflicht.h"

#include "expected.h"
#include "surroundings.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <map>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

struct Arrangement
{
    QList<QRect> screens; // the first is the primary screen
    int holder;           // the screen the window must open on
    QRect frame;          // where the window's frame must land
};

// The offscreen platform frames a window with 2 pixels on every side: 317 x 413 in all.
const std::map<QByteArray, Arrangement>& arrangements()
{
    static const std::map<QByteArray, Arrangement> table = {
        // 1018,128 lies on the left screen, but the window would reach into the right one.
        {"layout on the left",
         {{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024)}, 0, QRect(963, 128, 317, 413)}},
        // The right screen holds 1018,128, and the whole window fits there.
        {"layout on the right",
         {{QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800)}, 1, QRect(1018, 128, 317, 413)}},
        // The right screen holds it but is lower than the window: its top edge, title bar and
        // all, stays on that screen.
        {"layout on a small right screen",
         {{QRect(0, 0, 1000, 800), QRect(1000, 0, 400, 300)}, 1, QRect(1018, 0, 317, 413)}},
        // No screen holds it: the window goes onto the screen that holds its middle.
        {"layout between the screens",
         {{QRect(0, 0, 800, 600), QRect(800, 300, 800, 600)}, 1, QRect(1018, 300, 317, 413)}},
    };
    return table;
}

const Arrangement* current = nullptr;

} // namespace

class TestTwoScreens : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheScreenOfItsPlace();
};

void TestTwoScreens::opensOnTheScreenOfItsPlace()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), current->screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i)
        QCOMPARE(screens[i]->geometry(), current->screens[i]);

    TFLicht window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.frameGeometry(), current->frame);
    QCOMPARE(window.size(), expected::client.size());
    const QRect holder = current->screens[current->holder];
    QVERIFY2(holder.contains(window.frameGeometry().topLeft()),
             qPrintable(QStringLiteral("the window opened off the screen it belongs on")));
    if (window.frameGeometry().width() <= holder.width() &&
        window.frameGeometry().height() <= holder.height())
        QVERIFY(holder.contains(window.frameGeometry()));
}

int main(int argc, char* argv[])
{
    const QByteArray name = qgetenv("LICHT_SCREENS");
    const auto found = arrangements().find(name);
    if (found == arrangements().end()) {
        std::fprintf(stderr, "LICHT_SCREENS names no arrangement: \"%s\"\n", name.constData());
        return 2;
    }
    current = &found->second;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screens.json"));
    QJsonArray screens;
    for (qsizetype i = 0; i < current->screens.size(); ++i) {
        const QRect& r = current->screens[i];
        screens.append(QJsonObject{{"name", QStringLiteral("screen %1").arg(i)},
                                   {"x", r.x()},
                                   {"y", r.y()},
                                   {"width", r.width()},
                                   {"height", r.height()},
                                   {"logicalDpi", 96},
                                   {"logicalBaseDpi", 96},
                                   {"dpr", 1.0}});
    }
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson()) < 0)
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));

    QApplication app(argc, argv);
    TestTwoScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoscreens.moc"
