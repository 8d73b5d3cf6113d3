// What a screen reader learns about the window and what its user can do with it: each
// control's name, description, role, states, relations and actions, what the actions do (the
// same as the mouse), how the status texts and the lamp follow the switch, the time of day
// and the alarm, and that every such change is announced with the new value already in place.
#include "errorbox.h"
#include "errorboxanswerer.h"
#include "expected.h"
#include "picturefolder.h"
#include "surroundings.h"
#include "tflicht.h"

#include <QAccessible>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

#ifdef LICHT_HAVE_GUI_PRIVATE
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

// Switching accessibility on, as a screen reader does, needs Qt's private GUI headers. Where
// the build found none, a row that needs it skips and says why (the build's reason), or
// fails where every tool is required.
#ifndef LICHT_HAVE_GUI_PRIVATE
#define LICHT_NEEDS_GUI_PRIVATE()                                                                  \
    do {                                                                                           \
        if (qgetenv("LICHT_REQUIRE_TOOLS") == "1")                                                 \
            QFAIL("needs Qt's private GUI headers to switch accessibility "                        \
                  "on: " LICHT_GUI_PRIVATE_MISSING);                                               \
        QSKIP("needs Qt's private GUI headers to switch accessibility "                            \
              "on: " LICHT_GUI_PRIVATE_MISSING);                                                   \
    } while (false)
#endif

Q_DECLARE_METATYPE(QAccessible::Role)
Q_DECLARE_METATYPE(QAccessible::Relation)

namespace {

// Changes of name and description as a screen reader sees them: "control:Name=text"; and
// the window's announcements, "Notification=text", whether the toolkit's own or a
// notification shown.
QStringList announced;

void recordAnnouncement(QAccessibleEvent* event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement) {
        announced << QStringLiteral("Notification=") +
                         static_cast<QAccessibleAnnouncementEvent*>(event)->message();
        return;
    }
#endif
    if (event->type() == QAccessible::ObjectShow) {
        QAccessibleInterface* iface = event->accessibleInterface();
        if (iface && iface->role() == QAccessible::Notification)
            announced << QStringLiteral("Notification=") + iface->text(QAccessible::Description);
        return;
    }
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

// The window's texts, from the tests' one vocabulary.
const QString lightOn = QString::fromUtf8(expected::text::lightOn);
const QString lightOff = QString::fromUtf8(expected::text::lightOff);
const QString day = QString::fromUtf8(expected::text::day);
const QString night = QString::fromUtf8(expected::text::night);
const QString alarmText = QString::fromUtf8(expected::text::alarm);
const QString redLake = QString::fromUtf8(expected::picture::redLake);

// A status text as the other one's description and the window's notification tell it:
// after the caption of the panel that labels it.
QString lampSays(const QString& status)
{
    return QString::fromUtf8(expected::caption::PnL) + QStringLiteral(": ") + status;
}

QString timeSays(const QString& status)
{
    return QString::fromUtf8(expected::caption::PnTz) + QStringLiteral(": ") + status;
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
    void window();
    void states_data();
    void states();
    void relations_data();
    void relations();
    void actions_data();
    void actions();
    void actionSignals_data();
    void actionSignals();
    void actionEffects_data();
    void actionEffects();
    void captions_data();
    void captions();
    void announcements_data();
    void announcements();
    void focusAnnounced();
    void lampStateIsToldNotGuessed();
    void actionsAreQueued_data();
    void actionsAreQueued();
    void panelActionsQueuedTogether_data();
    void panelActionsQueuedTogether();
    void actionsNotOfferedDoNothing_data();
    void actionsNotOfferedDoNothing();
    void nothingRunsWhileTheBoxIsOpen_data();
    void nothingRunsWhileTheBoxIsOpen();
    void aPressTheBoxTurnedAwayHoldsNothing_data();
    void aPressTheBoxTurnedAwayHoldsNothing();

private:
    void perform(const QString& steps);
    QAccessibleInterface* accessible(const QString& name) const;
    void act(const QString& control, const QString& action);

    std::optional<fixture::PictureFolder> folder_;
    std::unique_ptr<TFLicht> window_;
};

// The window reads its pictures from Bilder/ in the working directory; the test runs in a
// folder of its own that holds the program's pictures.
void TestAccessibility::initTestCase()
{
    const QString source = qEnvironmentVariable("LICHT_SOURCE_DIR");
    QVERIFY2(!source.isEmpty(), "LICHT_SOURCE_DIR names the source tree");
    // The program's own pictures, so the window shows what a user sees.
    QByteArray pictures[3];
    for (int i = 0; const char* name : {expected::picture::yellowLake, expected::picture::blueLake,
                                        expected::picture::redLake}) {
        QFile picture(source + u'/' + QString::fromUtf8(name));
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(picture.fileName()));
        pictures[i++] = picture.readAll();
    }
    folder_.emplace(fixture::lakes(pictures[0], pictures[1], pictures[2]));
    QVERIFY2(folder_->isValid(), qPrintable(folder_->errorString()));
}

void TestAccessibility::cleanupTestCase()
{
    folder_.reset();
}

void TestAccessibility::init()
{
    window_ = std::make_unique<TFLicht>();
    window_->show();
    // Active, so that the keys reach the focused control.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void TestAccessibility::cleanup()
{
    if (QFile::exists(QStringLiteral("rot.jpg")))
        QVERIFY(QFile::rename(QStringLiteral("rot.jpg"), QStringLiteral("Bilder/See_rot.jpg")));
    window_.reset();
}

// "An"/"Aus" click the switch buttons, "Tag" holds the left button down on "Tageszeit",
// "Alarm" is a double-click on the picture; "Links", "Rechts" and "Tab" are keys for the
// focused control; "Control:Action" runs an accessible action as a screen reader does;
// "Übermalen" blanks the status texts and the lamp's state, so that a step after it shows
// whether it sets them again; "OhneRot" takes the red lake away, so the alarm fails at its
// picture (the error is logged: the test's own receiver stands in for the error box).
void TestAccessibility::perform(const QString& steps)
{
    const QMap<QString, Qt::Key> keys{
        {QStringLiteral("Links"), Qt::Key_Left},
        {QStringLiteral("Rechts"), Qt::Key_Right},
        {QStringLiteral("Tab"), Qt::Key_Tab},
    };
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step.contains(u':')) {
            act(step.section(u':', 0, 0), step.section(u':', 1));
        } else if (keys.contains(step)) {
            QTest::keyClick(window_->windowHandle(), keys.value(step));
        } else if (step == u"OhneRot") {
            QVERIFY(QFile::rename(redLake, QStringLiteral("rot.jpg")));
            QObject::connect(window_.get(), &TFLicht::handlerFailed, [](const QString& message) {
                qCritical("%s", qUtf8Printable(message));
            });
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(expected::openError(redLake)));
        } else if (step == u"Übermalen") {
            window_->LbL->setCaption(QString());
            window_->LbTz->setCaption(QString());
            window_->ShpL->setAccessibleName(QString());
            window_->ShpL->setAccessibleDescription(QString());
        } else if (step == u"An") {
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
            QCOMPARE(window_->ISALARM, QFile::exists(redLake));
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

// Runs an action the way the accessibility bridge does: by name, through the interface; then
// lets the event loop carry out what the action started, as it does after the bridge's call.
void TestAccessibility::act(const QString& control, const QString& action)
{
    QAccessibleInterface* iface = accessible(control);
    QVERIFY2(iface, qPrintable(control));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY2(actions, qPrintable(control));
    QVERIFY2(actions->actionNames().contains(action), qPrintable(control + u':' + action));
    actions->doAction(action);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void TestAccessibility::controls_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QAccessible::Role>("role");

    const auto row = [](const char* tag, const char* steps, const char* control,
                        const QString& name, const QString& description, QAccessible::Role role) {
        QTest::newRow(tag) << QString::fromUtf8(steps) << QString::fromUtf8(control) << name
                           << description << role;
    };
    using R = QAccessible::Role;
    // The picture's description names the action that a screen reader's user can run.
    const QString doubleClick = QStringLiteral("Die Aktion „Press“ löst den Alarm aus.");
    using namespace expected::caption;

    // At start the status texts are empty and the lamp, still white, is off.
    row("start BtAn", "", "BtAn", BtAn, "", R::Button);
    row("start BtAus", "", "BtAus", BtAus, "", R::Button);
    row("start BtEnde", "", "BtEnde", BtEnde, "", R::Button);
    row("start PnL", "", "PnL", PnL, "", R::Pane);
    row("start PnTz", "", "PnTz", PnTz, "", R::Pane);
    row("start LbL", "", "LbL", "", "", R::StatusBar);
    row("start LbTz", "", "LbTz", "", "", R::StatusBar);
    row("start ShpL", "", "ShpL", "Lampe aus", "aus", R::Graphic);
    row("start Image1", "", "Image1", "See", doubleClick, R::Graphic);

    // A status text is described by the other one, after its panel's caption.
    row("on LbL", "An", "LbL", lightOn, timeSays(night), R::StatusBar);
    row("on LbTz", "An", "LbTz", night, lampSays(lightOn), R::StatusBar);
    row("on ShpL", "An", "ShpL", "Lampe an", "an", R::Graphic);
    row("on BtAn", "An", "BtAn", BtAn, "", R::Button);
    // A panel is described by the status it labels.
    row("on PnL", "An", "PnL", PnL, lightOn, R::Pane);
    row("on PnTz", "An", "PnTz", PnTz, night, R::Pane);

    row("off LbL", "An Aus", "LbL", lightOff, timeSays(night), R::StatusBar);
    row("off ShpL", "An Aus", "ShpL", "Lampe aus", "aus", R::Graphic);

    row("day LbTz", "Tag", "LbTz", day, lampSays(lightOff), R::StatusBar);
    row("day LbL", "Tag", "LbL", lightOff, timeSays(day), R::StatusBar);
    row("day ShpL", "Tag", "ShpL", "Lampe aus", "aus", R::Graphic);
    row("day PnTz", "Tag", "PnTz", PnTz, day, R::Pane);

    row("alarm LbL", "An Alarm", "LbL", alarmText, timeSays(alarmText), R::StatusBar);
    row("alarm LbTz", "An Alarm", "LbTz", alarmText, lampSays(alarmText), R::StatusBar);
    row("alarm ShpL", "An Alarm", "ShpL", "Lampe Alarm", "Alarm", R::Graphic);
    row("alarm at start ShpL", "Alarm", "ShpL", "Lampe Alarm", "Alarm", R::Graphic);
    row("alarm PnL", "An Alarm", "PnL", PnL, alarmText, R::Pane);
    row("alarm Image1", "An Alarm", "Image1", "See", doubleClick, R::Graphic);
    row("alarm BtAus", "An Alarm", "BtAus", BtAus, "", R::Button);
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

// The window is a frame named by its title, a child of the application, with the nine
// controls below it.
void TestAccessibility::window()
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Licht"));
    QVERIFY(iface->state().active);
    QVERIFY(iface->parent());
    QCOMPARE(iface->parent()->role(), QAccessible::Application);
    QVERIFY(iface->parent()->indexOfChild(iface) >= 0);
    QCOMPARE(iface->childCount(), 9);
    // Each child once, found where it is listed; the lamp's status is the last, the status
    // bar that a screen reader's command reads.
    QSet<QObject*> seen;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        QVERIFY(child);
        QCOMPARE(iface->indexOfChild(child), i);
        seen << child->object();
    }
    QCOMPARE(seen.size(), 9);
    QCOMPARE(iface->child(8)->object(), window_->LbL);
    QCOMPARE(iface->child(9), nullptr);
}

void TestAccessibility::states_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("focusable");
    QTest::addColumn<bool>("focused");

    const auto row = [](const char* tag, const char* steps, const char* control, bool focusable,
                        bool focused) {
        QTest::newRow(tag) << QString::fromUtf8(steps) << QString::fromUtf8(control) << focusable
                           << focused;
    };
    // The panels take the focus from the arrow keys only, but they take it.
    row("start BtAn", "", "BtAn", true, true);
    row("start PnL", "", "PnL", true, false);
    row("start PnTz", "", "PnTz", true, false);
    row("left to PnTz", "Links", "PnTz", true, true);
    row("left leaves BtAn", "Links", "BtAn", true, false);
    row("right from BtEnde to PnL", "Tab Tab Rechts", "PnL", true, true);
    row("PnTz keeps it from Tab", "Links", "PnL", true, false);
    row("tab leaves PnTz", "Links Tab", "PnTz", true, false);
    row("press by action takes no focus", "PnTz:Press", "PnTz", true, false);
    // What only shows never takes the focus.
    row("LbL", "An", "LbL", false, false);
    row("LbTz", "An", "LbTz", false, false);
    row("ShpL", "", "ShpL", false, false);
    row("Image1", "", "Image1", false, false);
}

void TestAccessibility::states()
{
    QFETCH(QString, steps);
    QFETCH(QString, control);
    QFETCH(bool, focusable);
    QFETCH(bool, focused);

    perform(steps);
    if (QTest::currentTestFailed())
        return;
    QAccessibleInterface* iface = accessible(control);
    QVERIFY(iface);
    QCOMPARE(bool(iface->state().focusable), focusable);
    QCOMPARE(bool(iface->state().focused), focused);
    QCOMPARE(iface->object() == QApplication::focusWidget(), focused);
}

// Each status text is labelled by its panel, and each panel is the label of its status text;
// "unlabelled" takes a status text's panel away first.
void TestAccessibility::relations_data()
{
    QTest::addColumn<QString>("unlabelled");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Relation>("relation");
    QTest::addColumn<QStringList>("others");

    const auto row = [](const char* tag, const char* unlabelled, const char* control,
                        QAccessible::Relation relation, const QStringList& others) {
        QTest::newRow(tag) << QString::fromUtf8(unlabelled) << QString::fromUtf8(control)
                           << relation << others;
    };
    row("LbL labelled by PnL", "", "LbL", QAccessible::Label, {"PnL"});
    row("LbTz labelled by PnTz", "", "LbTz", QAccessible::Label, {"PnTz"});
    row("PnL labels LbL", "", "PnL", QAccessible::Labelled, {"LbL"});
    row("PnTz labels LbTz", "", "PnTz", QAccessible::Labelled, {"LbTz"});
    row("LbL labels nothing", "", "LbL", QAccessible::Labelled, {});
    row("PnL is labelled by nothing", "", "PnL", QAccessible::Label, {});
    row("the lamp has none", "", "ShpL", QAccessible::AllRelations, {});
    row("the picture has none", "", "Image1", QAccessible::AllRelations, {});
    row("by no one", "LbL", "PnL", QAccessible::Labelled, {});
}

void TestAccessibility::relations()
{
    QFETCH(QString, unlabelled);
    QFETCH(QString, control);
    QFETCH(QAccessible::Relation, relation);
    QFETCH(QStringList, others);

    if (!unlabelled.isEmpty())
        window_->findChild<Label*>(unlabelled)->setLabelledBy(nullptr);
    QAccessibleInterface* iface = accessible(control);
    QVERIFY(iface);
    QStringList got;
    const auto found = iface->relations(relation);
    for (const auto& [other, kind] : found) {
        QVERIFY(other && other->isValid());
        QCOMPARE(kind & relation, kind);
        got << other->object()->objectName();
    }
    got.sort();
    QCOMPARE(got, others);
}

// The actions a screen reader offers, by the names tools match on; each has a German
// description. Nothing else in the window gains one; the buttons keep Qt's own.
void TestAccessibility::actions_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("names");

    const auto row = [](const char* tag, const char* steps, const char* control,
                        const QStringList& names) {
        QTest::newRow(tag) << QString::fromUtf8(steps) << QString::fromUtf8(control) << names;
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const QString focus = QAccessibleActionInterface::setFocusAction();
    // A press and its release come in turn, as with a mouse button.
    row("PnTz", "", "PnTz", {press});
    row("PnTz held", "PnTz:Press", "PnTz", {"Release"});
    row("PnTz let go", "PnTz:Press PnTz:Release", "PnTz", {press});
    // Held by the mouse, not by the action: the action's own press is still to be had.
    row("PnTz held by the mouse", "Tag", "PnTz", {press});
    row("Image1", "", "Image1", {press});
    // Nothing listens to the other panel: it offers nothing, as its mouse presses do nothing.
    row("PnL", "", "PnL", {});
    row("LbL", "An", "LbL", {});
    row("ShpL", "", "ShpL", {});
    row("BtAn", "", "BtAn", {press, focus});
    row("BtEnde", "", "BtEnde", {press, focus});
    // The alarm takes nothing away: the panel's actions are offered as its mouse presses
    // still are, and do what those do.
    row("alarm PnTz", "Alarm", "PnTz", {press});
    row("alarm Image1", "Alarm", "Image1", {press});
}

void TestAccessibility::actions()
{
    QFETCH(QString, steps);
    QFETCH(QString, control);
    QFETCH(QStringList, names);

    perform(steps);
    if (QTest::currentTestFailed())
        return;
    QAccessibleInterface* iface = accessible(control);
    QVERIFY(iface);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), names);
    if (control.startsWith(u"Bt"))
        return; // Qt's own buttons, described in Qt's words
    for (const QString& name : names) {
        const QString description = actions->localizedActionDescription(name);
        QVERIFY2(description.endsWith(u'.'), qPrintable(name + u'=' + description));
        QVERIFY2(description != name, qPrintable(name));
        QVERIFY(!actions->localizedActionName(name).isEmpty());
    }
}

// An action gives exactly the signal the mouse gives, so it reaches the window's handler the
// way a press does; anything else gives none.
void TestAccessibility::actionSignals_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("doubleClicks");

    const auto row = [](const char* tag, const char* control, const char* action, bool enabled,
                        int downs, int ups, int doubleClicks) {
        QTest::newRow(tag) << QString::fromUtf8(control) << QString::fromUtf8(action) << enabled
                           << downs << ups << doubleClicks;
    };
    row("PnTz press", "PnTz", "Press", true, 1, 0, 0);
    row("PnTz release without a press", "PnTz", "Release", true, 0, 0, 0);
    row("PnTz unknown", "PnTz", "Toggle", true, 0, 0, 0);
    row("PnTz disabled press", "PnTz", "Press", false, 0, 0, 0);
    row("Image1 press", "Image1", "Press", true, 0, 0, 1);
    row("Image1 release", "Image1", "Release", true, 0, 0, 0);
    row("Image1 disabled press", "Image1", "Press", false, 0, 0, 0);
}

void TestAccessibility::actionSignals()
{
    QFETCH(QString, control);
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    QFETCH(int, downs);
    QFETCH(int, ups);
    QFETCH(int, doubleClicks);

    QSignalSpy down(window_->PnTz, &Panel::mouseDown);
    QSignalSpy up(window_->PnTz, &Panel::mouseUp);
    QSignalSpy doubleClick(window_->Image1, &PictureBox::doubleClicked);
    window_->findChild<QWidget*>(control)->setEnabled(enabled);
    QAccessibleInterface* iface = accessible(control);
    QVERIFY(iface);
    iface->actionInterface()->doAction(action);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);

    QCOMPARE(down.count(), downs);
    QCOMPARE(up.count(), ups);
    QCOMPARE(doubleClick.count(), doubleClicks);
    // A press of the left button without modifiers inside the panel, as a click would give.
    for (const QSignalSpy* spy : {&down, &up}) {
        for (const QList<QVariant>& args : *spy) {
            QCOMPARE(args.at(0).value<Qt::MouseButton>(), Qt::LeftButton);
            QCOMPARE(args.at(1).value<Qt::KeyboardModifiers>(), Qt::NoModifier);
            QVERIFY(window_->PnTz->rect().contains(args.at(2).toPoint()));
        }
    }
}

// What the actions do to the window: what the mouse does. "Übermalen" shows whether a step
// sets the texts and the lamp's state again.
void TestAccessibility::actionEffects_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("day");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("lamp");

    const auto row = [](const char* tag, const char* steps, bool isDay, bool alarm,
                        const QString& light, const QString& time, const char* lamp) {
        QTest::newRow(tag) << QString::fromUtf8(steps) << isDay << alarm << light << time
                           << QString::fromUtf8(lamp);
    };
    const QString& on = lightOn;
    const QString& off = lightOff;
    const QString& alarm = alarmText;
    row("press makes day", "PnTz:Press", true, false, off, day, "aus");
    row("release makes night", "PnTz:Press PnTz:Release", false, false, off, night, "aus");
    row("press with the lamp on", "An PnTz:Press", true, false, on, day, "an");
    row("release refreshes", "An PnTz:Press Übermalen PnTz:Release", false, false, on, night, "an");
    row("mouse press, action press and release", "Tag PnTz:Press PnTz:Release", false, false, off,
        night, "aus");
    row("picture raises the alarm", "Image1:Press", false, true, alarm, alarm, "Alarm");
    row("alarm while day is held", "An PnTz:Press Image1:Press", true, true, alarm, alarm, "Alarm");
    // After the alarm the panel's handler ignores its presses; the picture runs the whole
    // alarm sequence again.
    row("after the alarm press does nothing", "Image1:Press Übermalen PnTz:Press", false, true, "",
        "", "");
    row("after the alarm release does nothing", "An PnTz:Press Image1:Press Übermalen PnTz:Release",
        true, true, "", "", "");
    row("the picture repeats the alarm", "Image1:Press Übermalen Image1:Press", false, true, alarm,
        alarm, "Alarm");
    row("mouse alarm, then the action", "Alarm Übermalen Image1:Press", false, true, alarm, alarm,
        "Alarm");
}

void TestAccessibility::actionEffects()
{
    QFETCH(QString, steps);
    QFETCH(bool, day);
    QFETCH(bool, alarm);
    QFETCH(QString, light);
    QFETCH(QString, time);
    QFETCH(QString, lamp);

    perform(steps);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window_->ISTAG, day);
    QCOMPARE(window_->ISALARM, alarm);
    QCOMPARE(accessible("LbL")->text(QAccessible::Name), light);
    QCOMPARE(accessible("LbTz")->text(QAccessible::Name), time);
    QCOMPARE(accessible("ShpL")->text(QAccessible::Description), lamp);
    // The switch buttons go with the alarm, as after a double-click.
    QCOMPARE(window_->BtAn->isEnabled(), !alarm);
    QCOMPARE(window_->BtAus->isEnabled(), !alarm);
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
    // Each handler that changes a status text ends with one notification of what changed,
    // which a screen reader speaks wherever the focus is.
    const QStringList lampOn{"ShpL:Name=Lampe an", "ShpL:Description=an"};
    const QStringList lampOff{"ShpL:Name=Lampe aus", "ShpL:Description=aus"};
    const QStringList lampAlarm{"ShpL:Name=Lampe Alarm", "ShpL:Description=Alarm"};
    const auto notification = [](const QString& said) {
        return QStringLiteral("Notification=") + said;
    };
    // A status text tells its panel's description and the other one's, which are read anew
    // only when their change is told.
    const auto lampTold = [](const QString& status) {
        return QStringList{QStringLiteral("LbL:Name=") + status,
                           QStringLiteral("PnL:Description=") + status,
                           QStringLiteral("LbTz:Description=") + lampSays(status)};
    };
    const auto timeTold = [](const QString& status) {
        return QStringList{QStringLiteral("LbTz:Name=") + status,
                           QStringLiteral("PnTz:Description=") + status,
                           QStringLiteral("LbL:Description=") + timeSays(status)};
    };
    const QStringList alarm =
        lampTold(alarmText) + timeTold(alarmText) +
        QStringList{notification(lampSays(alarmText) + u' ' + timeSays(alarmText))} + lampAlarm;
    row("first switch-on", "", "An",
        lampTold(lightOn) + timeTold(night) +
            QStringList{notification(lampSays(lightOn) + u' ' + timeSays(night))} + lampOn);
    row("switch-off", "An", "Aus",
        lampTold(lightOff) + QStringList{notification(lampSays(lightOff))} + lampOff);
    row("nothing changes", "An", "An", {});
    row("day", "An Aus", "Tag", timeTold(day) + QStringList{notification(timeSays(day))});
    row("alarm", "An", "Alarm", alarm);
    // The same through the actions.
    row("first day by action", "", "PnTz:Press",
        lampTold(lightOff) + timeTold(day) +
            QStringList{notification(lampSays(lightOff) + u' ' + timeSays(day))});
    row("night by action", "PnTz:Press", "PnTz:Release",
        timeTold(night) + QStringList{notification(timeSays(night))});
    row("alarm by action", "An", "Image1:Press", alarm);
    row("press after the alarm", "An Alarm", "PnTz:Press", {});
    row("alarm again", "An Alarm Übermalen", "Image1:Press", alarm);
    // A handler that fails has its changes up to the failing step announced all the same.
    row("alarm without its picture", "An OhneRot", "Alarm", alarm);
}

void TestAccessibility::announcements()
{
#ifndef LICHT_HAVE_GUI_PRIVATE
    LICHT_NEEDS_GUI_PRIVATE();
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

// A panel reached by the arrow keys is announced as the focus, already focused when the
// screen reader asks.
void TestAccessibility::focusAnnounced()
{
#ifndef LICHT_HAVE_GUI_PRIVATE
    LICHT_NEEDS_GUI_PRIVATE();
#else
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    static QStringList focused;
    focused.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (event->type() != QAccessible::Focus)
                return;
            QAccessibleInterface* iface = event->accessibleInterface();
            focused << QStringLiteral("%1:%2").arg(event->object()->objectName(),
                                                   iface && iface->state().focused
                                                       ? QStringLiteral("focused")
                                                       : QStringLiteral("not focused"));
        });
    platform->setActive(true);
    perform(QStringLiteral("Links Tab Tab Tab Rechts"));
    platform->setActive(false);
    QAccessible::installUpdateHandler(previous);
    QCOMPARE(focused, QStringList({"PnTz:focused", "BtAn:focused", "BtAus:focused",
                                   "BtEnde:focused", "PnL:focused"}));
#endif
}

// The lamp does not guess its state from its colour: what it is called is what its owner
// says, and a colour alone says nothing.
void TestAccessibility::lampStateIsToldNotGuessed()
{
    Shape lamp;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&lamp);
    QVERIFY(iface);
    lamp.setBrushColor(QColor(0xFF, 0xFB, 0xF0));
    QCOMPARE(iface->text(QAccessible::Description), QString());
    lamp.setAccessibleDescription(QStringLiteral("hell"));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("hell"));
    lamp.setBrushColor(Qt::red);
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("hell"));
}

// An action only starts what it does, as a button's own Press does: the caller gets its answer
// at once, and the handler runs from the event loop.
void TestAccessibility::actionsAreQueued_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("day");
    QTest::addColumn<bool>("alarm");

    QTest::newRow("PnTz") << QStringLiteral("PnTz") << true << false;
    QTest::newRow("Image1") << QStringLiteral("Image1") << false << true;
}

void TestAccessibility::actionsAreQueued()
{
    QFETCH(QString, control);
    QFETCH(bool, day);
    QFETCH(bool, alarm);

    accessible(control)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!window_->ISTAG && !window_->ISALARM);
    QCOMPARE(window_->LbTz->caption(), QString());
    QTRY_COMPARE(window_->ISTAG, day);
    QTRY_COMPARE(window_->ISALARM, alarm);
}

// Actions on the panel asked for one after the other before the event loop turns: each was
// on offer when it was asked for, but they hold the panel as a mouse button does, so a second
// press does not press it again.
void TestAccessibility::panelActionsQueuedTogether_data()
{
    QTest::addColumn<QStringList>("actions");

    const QString press = QAccessibleActionInterface::pressAction();
    const QString release = QStringLiteral("Release");
    QTest::newRow("two presses") << QStringList{press, press};
    QTest::newRow("three presses") << QStringList{press, press, press};
    QTest::newRow("press, press after a release") << QStringList{release, press, press};
}

// Whatever came together, the panel was pressed once: one press reached the handler, none
// of the releases, it is day and the panel is held, with its release on offer.
void TestAccessibility::panelActionsQueuedTogether()
{
    QFETCH(QStringList, actions);

    QSignalSpy down(window_->PnTz, &Panel::mouseDown);
    QSignalSpy up(window_->PnTz, &Panel::mouseUp);
    QAccessibleActionInterface* panel = accessible(QStringLiteral("PnTz"))->actionInterface();
    for (const QString& action : actions)
        panel->doAction(action);
    QCoreApplication::processEvents();
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 0);
    QVERIFY(window_->ISTAG);
    QVERIFY(panel->actionNames().contains(QStringLiteral("Release")));
}

// An action that is not on offer does nothing: no release without its press, no second press
// while the first holds.
void TestAccessibility::actionsNotOfferedDoNothing_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("day");
    QTest::addColumn<QString>("time");

    const QString press = QAccessibleActionInterface::pressAction();
    QTest::newRow("release at start")
        << QString() << QStringLiteral("Release") << false << QString();
    QTest::newRow("release after a switch")
        << QStringLiteral("An") << QStringLiteral("Release") << false << night;
    QTest::newRow("release after its release")
        << QStringLiteral("PnTz:Press PnTz:Release") << QStringLiteral("Release") << false << night;
    QTest::newRow("press while held") << QStringLiteral("PnTz:Press") << press << true << day;
}

void TestAccessibility::actionsNotOfferedDoNothing()
{
    QFETCH(QString, steps);
    QFETCH(QString, action);
    QFETCH(bool, day);
    QFETCH(QString, time);

    perform(steps);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy down(window_->PnTz, &Panel::mouseDown);
    QSignalSpy up(window_->PnTz, &Panel::mouseUp);
    const QColor before = window_->color();
    accessible(QStringLiteral("PnTz"))->actionInterface()->doAction(action);
    QCoreApplication::processEvents();
    QCOMPARE(down.count() + up.count(), 0);
    QCOMPARE(window_->ISTAG, day);
    QCOMPARE(window_->LbTz->caption(), time);
    QCOMPARE(window_->color(), before);
}

// While the error box is open no handler runs, whichever way an event comes: the actions of
// the panel and the picture, a button's own Press action (which clicks it a moment later),
// and a click sent to a button directly. No second box opens over the first.
void TestAccessibility::nothingRunsWhileTheBoxIsOpen_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("action");

    const QString press = QAccessibleActionInterface::pressAction();
    QTest::newRow("PnTz press") << QStringLiteral("PnTz") << press;
    QTest::newRow("Image1 press") << QStringLiteral("Image1") << press;
    QTest::newRow("BtAus press") << QStringLiteral("BtAus") << press;
    QTest::newRow("BtAn press") << QStringLiteral("BtAn") << press;
    QTest::newRow("BtAus clicked") << QStringLiteral("BtAus") << QStringLiteral("click()");
}

void TestAccessibility::nothingRunsWhileTheBoxIsOpen()
{
    QFETCH(QString, control);
    QFETCH(QString, action);

    // The lamp goes on, but its picture is missing: the error box opens.
    QVERIFY(QFile::rename(QStringLiteral("Bilder/See_gelb.jpg"), QStringLiteral("gelb.jpg")));
    QObject::connect(window_.get(), &TFLicht::handlerFailed,
                     [](const QString& message) { licht::showErrorBox(message); });
    fixture::ErrorBoxAnswerer answerer;
    bool ran = false;
    QString flags;
    int secondBoxes = 0;
    answerer.whileOpen = [&](QMessageBox* first) {
        if (ran)
            return;
        ran = true;
        // A second box would hold this one open; it is counted and sent away.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box != first) {
                ++secondBoxes;
                box->reject();
            }
        });
        watch.start(20);
        QWidget* target = window_->findChild<QWidget*>(control);
        if (action == u"click()")
            static_cast<QAbstractButton*>(target)->click();
        else
            accessible(control)->actionInterface()->doAction(action);
        // Long enough for a button's own Press to click, with the box still open.
        QTest::qWait(300);
        flags = QStringLiteral("%1%2%3%4")
                    .arg(window_->ISLICHT)
                    .arg(window_->ISTAG)
                    .arg(window_->ISALARM)
                    .arg(window_->LbL->caption());
    };
    QTest::mouseClick(window_->BtAn, Qt::LeftButton);
    QVERIFY(QFile::rename(QStringLiteral("gelb.jpg"), QStringLiteral("Bilder/See_gelb.jpg")));

    QVERIFY(ran);
    QCOMPARE(secondBoxes, 0);
    // Only the switch-on ran, up to its failed picture: the captions were still to be set.
    QCOMPARE(flags, QStringLiteral("100"));
    QCOMPARE(answerer.answered(), 1);
    // Once the box is closed, the actions work again.
    QCoreApplication::processEvents();
    QCOMPARE(answerer.answered(), 1);
    QVERIFY(!window_->ISTAG && !window_->ISALARM);
}

void TestAccessibility::aPressTheBoxTurnedAwayHoldsNothing_data()
{
    QTest::addColumn<bool>("byAction");
    QTest::addColumn<bool>("clickedBefore"); // a whole press and release of the panel

    QTest::newRow("the panel's Press action") << true << false;
    QTest::newRow("a mouse press on the panel") << false << false;
    QTest::newRow("the Press action, after Press and Release") << true << true;
    QTest::newRow("a mouse press, after a click on the panel") << false << true;
}

// A press of "Tageszeit" while the error box is open reaches no handler; once the box is
// answered, its release must not reach one either, nor may the panel be offered as held:
// a release without its press would run PnTzMouseUp, whose refresh would open the next box.
void TestAccessibility::aPressTheBoxTurnedAwayHoldsNothing()
{
    QFETCH(bool, byAction);
    QFETCH(bool, clickedBefore);

    if (clickedBefore) {
        if (byAction)
            perform(QStringLiteral("PnTz:Press PnTz:Release"));
        else
            QTest::mouseClick(window_->PnTz, Qt::LeftButton);
        QVERIFY(!window_->ISTAG);
    }
    // The lamp goes on, but its picture is missing, and stays missing: the error box opens,
    // and every later refresh would open another.
    QVERIFY(QFile::rename(QStringLiteral("Bilder/See_gelb.jpg"), QStringLiteral("gelb.jpg")));
    const auto restore = qScopeGuard(
        [] { QFile::rename(QStringLiteral("gelb.jpg"), QStringLiteral("Bilder/See_gelb.jpg")); });
    QObject::connect(window_.get(), &TFLicht::handlerFailed,
                     [](const QString& message) { licht::showErrorBox(message); });
    fixture::ErrorBoxAnswerer answerer;
    const QString press = QAccessibleActionInterface::pressAction();
    bool pressed = false;
    answerer.whileOpen = [&](QMessageBox*) {
        if (pressed)
            return;
        pressed = true;
        if (byAction)
            accessible(QStringLiteral("PnTz"))->actionInterface()->doAction(press);
        else
            QTest::mousePress(window_->PnTz, Qt::LeftButton);
        // Long enough for the queued press to arrive, with the box still open.
        QTest::qWait(100);
    };
    QTest::mouseClick(window_->BtAn, Qt::LeftButton);
    QVERIFY(pressed);
    QCOMPARE(answerer.answered(), 1);
    QVERIFY(!window_->ISTAG);

    QAccessibleActionInterface* actions = accessible(QStringLiteral("PnTz"))->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(press));
    QVERIFY(!actions->actionNames().contains(QStringLiteral("Release")));
    // The release comes all the same: forced through the action, or the mouse button that
    // was held down while the box was open is let go of over the panel.
    if (byAction)
        actions->doAction(QStringLiteral("Release"));
    else
        QTest::mouseRelease(window_->PnTz, Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(answerer.answered(), 1);
    QVERIFY(!window_->ISTAG);
    QVERIFY(actions->actionNames().contains(press));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
