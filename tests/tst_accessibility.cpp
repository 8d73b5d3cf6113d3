// What a screen reader learns about the window: each control's name, description and role,
// how the status texts and the lamp follow the switch, the time of day and the alarm, and
// that every such change is announced with the new value already in place.
#include "window/tflicht.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef LICHT_HAVE_GUI_PRIVATE
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

// Changes of name and description as a screen reader sees them: "control:Name=text".
QStringList announced;

void recordAnnouncement(QAccessibleEvent* event)
{
    const bool name = event->type() == QAccessible::NameChanged;
    if (!name && event->type() != QAccessible::DescriptionChanged)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    const QString value = iface ? iface->text(name ? QAccessible::Name : QAccessible::Description)
                                : QStringLiteral("<no interface>");
    announced << QStringLiteral("%1:%2=%3")
                     .arg(event->object()->objectName(),
                          name ? QStringLiteral("Name") : QStringLiteral("Description"), value);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void captions_data();
    void captions();
    void announcements_data();
    void announcements();

private:
    void perform(const QString& steps);
    QAccessibleInterface* accessible(const QString& name) const;

    QTemporaryDir folder_;
    QString previousFolder_;
    std::unique_ptr<TFLicht> window_;
};

// The window reads its pictures from Bilder/ in the working directory; the test runs in a
// folder of its own that holds the program's pictures.
void TestAccessibility::initTestCase()
{
    const QString source = qEnvironmentVariable("LICHT_SOURCE_DIR");
    QVERIFY2(!source.isEmpty(), "LICHT_SOURCE_DIR names the source tree");
    QVERIFY(folder_.isValid());
    QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("Bilder")));
    for (const char* picture : {"See_gelb.jpg", "See_blau.jpg", "See_rot.jpg"}) {
        const QString name = QStringLiteral("/Bilder/") + QLatin1String(picture);
        QVERIFY2(QFile::copy(source + name, folder_.path() + name), picture);
    }
    previousFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_.path()));
}

void TestAccessibility::cleanupTestCase()
{
    QDir::setCurrent(previousFolder_);
}

void TestAccessibility::init()
{
    window_ = std::make_unique<TFLicht>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestAccessibility::cleanup()
{
    window_.reset();
}

// "An"/"Aus" click the switch buttons, "Tag" holds the left button down on "Tageszeit",
// "Alarm" is a double-click on the picture.
void TestAccessibility::perform(const QString& steps)
{
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"An") {
            QTest::mouseClick(window_->BtAn, Qt::LeftButton);
            QVERIFY(window_->ISLICHT);
        } else if (step == u"Aus") {
            QTest::mouseClick(window_->BtAus, Qt::LeftButton);
            QVERIFY(!window_->ISLICHT);
        } else if (step == u"Tag") {
            QTest::mousePress(window_->PnTz, Qt::LeftButton);
            QVERIFY(window_->ISTAG);
        } else if (step == u"Alarm") {
            // How a double-click is told from two clicks is the picture's own business.
            emit window_->Image1->doubleClicked();
            QVERIFY(window_->ISALARM);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

QAccessibleInterface* TestAccessibility::accessible(const QString& name) const
{
    QWidget* control = window_->findChild<QWidget*>(name);
    return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
}

void TestAccessibility::controls_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QAccessible::Role>("role");

    const auto row = [](const char* tag, const char* steps, const char* control, const char* name,
                        const char* description, QAccessible::Role role) {
        QTest::newRow(tag) << QString::fromUtf8(steps) << QString::fromUtf8(control)
                           << QString::fromUtf8(name) << QString::fromUtf8(description) << role;
    };
    using R = QAccessible::Role;
    const char* doubleClick = "Doppelklick löst den Alarm aus.";
    const char* alarm = "ALARM !_!";

    // At start the status texts are empty and the lamp, still white, is off.
    row("start BtAn", "", "BtAn", "Einschalten", "", R::Button);
    row("start BtAus", "", "BtAus", "Ausschalten", "", R::Button);
    row("start BtEnde", "", "BtEnde", "Ende", "", R::Button);
    row("start PnL", "", "PnL", "Lampe", "", R::Pane);
    row("start PnTz", "", "PnTz", "Tageszeit", "", R::Pane);
    row("start LbL", "", "LbL", "", "", R::StaticText);
    row("start LbTz", "", "LbTz", "", "", R::StaticText);
    row("start ShpL", "", "ShpL", "Lampe", "aus", R::Graphic);
    row("start Image1", "", "Image1", "See", doubleClick, R::Graphic);

    row("on LbL", "An", "LbL", "Licht ist an.", "", R::StaticText);
    row("on LbTz", "An", "LbTz", "Nacht.", "", R::StaticText);
    row("on ShpL", "An", "ShpL", "Lampe", "an", R::Graphic);
    row("on BtAn", "An", "BtAn", "Einschalten", "", R::Button);
    row("on PnL", "An", "PnL", "Lampe", "", R::Pane);

    row("off LbL", "An Aus", "LbL", "Licht ist aus.", "", R::StaticText);
    row("off ShpL", "An Aus", "ShpL", "Lampe", "aus", R::Graphic);

    row("day LbTz", "Tag", "LbTz", "Tag.", "", R::StaticText);
    row("day LbL", "Tag", "LbL", "Licht ist aus.", "", R::StaticText);
    row("day ShpL", "Tag", "ShpL", "Lampe", "aus", R::Graphic);
    row("day PnTz", "Tag", "PnTz", "Tageszeit", "", R::Pane);

    row("alarm LbL", "An Alarm", "LbL", alarm, "", R::StaticText);
    row("alarm LbTz", "An Alarm", "LbTz", alarm, "", R::StaticText);
    row("alarm ShpL", "An Alarm", "ShpL", "Lampe", "Alarm", R::Graphic);
    row("alarm at start ShpL", "Alarm", "ShpL", "Lampe", "Alarm", R::Graphic);
    row("alarm Image1", "An Alarm", "Image1", "See", doubleClick, R::Graphic);
    row("alarm BtAus", "An Alarm", "BtAus", "Ausschalten", "", R::Button);
}

void TestAccessibility::controls()
{
    QFETCH(QString, steps);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QAccessible::Role, role);

    perform(steps);
    if (QTest::currentTestFailed())
        return;
    QAccessibleInterface* iface = accessible(control);
    QVERIFY(iface);
    QVERIFY(iface->isValid());
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QCOMPARE(iface->role(), role);
    // A screen reader walks the tree from the window down.
    QCOMPARE(iface->parent()->object(), window_.get());
    QVERIFY(iface->parent()->indexOfChild(iface) >= 0);
}

// Captions a program might give: a label reads without its accelerator marks, as it is
// drawn; a panel draws its caption as it is.
void TestAccessibility::captions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");

    const auto row = [](const char* tag, const char* control, const char* caption,
                        const char* name) {
        QTest::newRow(tag) << QString::fromUtf8(control) << QString::fromUtf8(caption)
                           << QString::fromUtf8(name);
    };
    row("label plain", "LbL", "Licht ist an.", "Licht ist an.");
    row("label accelerator", "LbL", "&Tag", "Tag");
    row("label ampersand", "LbTz", "Tag && Nacht", "Tag & Nacht");
    row("label trailing mark", "LbTz", "Nacht&", "Nacht");
    row("label emptied", "LbL", "", "");
    row("panel ampersand", "PnL", "Licht & Schatten", "Licht & Schatten");
    row("panel renamed", "PnTz", "Uhrzeit", "Uhrzeit");
}

void TestAccessibility::captions()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QString, name);

    QWidget* widget = window_->findChild<QWidget*>(control);
    QVERIFY(widget);
    // The interface exists before the change, as it does once a screen reader has looked.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QVERIFY(widget->setProperty("caption", QStringLiteral("vorher")));
    QVERIFY(widget->setProperty("caption", caption));
    QCOMPARE(iface->text(QAccessible::Name), name);

    // A name the form gives wins over the caption.
    widget->setAccessibleName(QStringLiteral("Eigener Name"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Eigener Name"));
}

// The announcements of the last step, after the steps before it.
void TestAccessibility::announcements_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char* tag, const char* before, const char* step,
                        const QStringList& expected) {
        QTest::newRow(tag) << QString::fromUtf8(before) << QString::fromUtf8(step) << expected;
    };
    row("first switch-on", "", "An",
        {"LbL:Name=Licht ist an.", "LbTz:Name=Nacht.", "ShpL:Description=an"});
    row("switch-off", "An", "Aus", {"LbL:Name=Licht ist aus.", "ShpL:Description=aus"});
    row("nothing changes", "An", "An", {});
    row("day", "An Aus", "Tag", {"LbTz:Name=Tag."});
    row("alarm", "An", "Alarm",
        {"LbL:Name=ALARM !_!", "LbTz:Name=ALARM !_!", "ShpL:Description=Alarm"});
}

void TestAccessibility::announcements()
{
#ifndef LICHT_HAVE_GUI_PRIVATE
    QSKIP("needs Qt's private GUI headers (qt6-base-private-dev) to switch accessibility on");
#else
    QFETCH(QString, before);
    QFETCH(QString, step);
    QFETCH(QStringList, expected);

    perform(before);
    if (QTest::currentTestFailed())
        return;

    // Accessibility is on only while a screen reader listens; the test stands in for one.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    announced.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler(recordAnnouncement);
    platform->setActive(true);
    perform(step);
    platform->setActive(false);
    QAccessible::installUpdateHandler(previous);
    if (QTest::currentTestFailed())
        return;

    QStringList got = announced;
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
#endif
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
