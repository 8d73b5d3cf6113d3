// The window as it comes out of its form: controls, the look before anything happened,
// how pictures and status texts are placed, and how the keyboard focus moves.
#include "application.h"
#include "tflicht.h"

#include "expected.h"
#include "surroundings.h"

#include <QFontMetrics>
#include <QtTest>

#include <memory>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

// Translates every text it is asked for into a marked one, as a translation into another
// language would change it.
class MarkingTranslator : public QTranslator
{
public:
    // Qt's installTranslator() returns false for an empty translator. No file is loaded into this
    // one, so without this override the QVERIFY around the install would fail.
    bool isEmpty() const override { return false; }
    // Context, disambiguation and count are ignored, so any text sent through translation comes
    // back marked: "abc" becomes "[abc]". A string that must not be translated gives itself away
    // by its brackets.
    QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
};

} // namespace

// QtTest finds the private slots through the meta-object. A slot ending in _data supplies the rows
// for the slot of the same name, and init() and cleanup() run around every row, so no row sees a
// window changed by another.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void window();
    void formCreateClearsTheState();
    void translationReachesOnlyTexts();
    void icon();
    void layoutLook();
    void picturePlacement_data();
    void picturePlacement();
    void labelSizing_data();
    void labelSizing();
    void panelsFollowWindowUntilSet();
    void panelBevel_data();
    void panelBevel();
    void resizingMovesNothing();
    void focusAtStart();
    void tabCycles_data();
    void tabCycles();
    void arrowKeys_data();
    void arrowKeys();
    void focusedPanelIgnoresKeys();
    void clickDoesNotFocusPanel();

private:
    // Kept out of the slots section, since QtTest would otherwise run it as a test of its own.
    void showAndActivate();
    QColor themeColor() const { return QApplication::palette().color(QPalette::Window); }
    // Finds a child by its object name and returns null if there is none, so names in the data
    // rows must match the form exactly.
    QWidget* control(const QString& name) const { return w->findChild<QWidget*>(name); }

    // Holds a window between init() and cleanup(). A test may reset it early, as window() does,
    // because resetting an empty pointer does nothing.
    std::unique_ptr<TFLicht> w;
};

void TestLayout::init()
{
    // The assignment builds the new window before it drops an old one. A test that replaces the
    // window therefore calls reset() first, so that two never exist at once.
    w = std::make_unique<TFLicht>();
}

void TestLayout::cleanup()
{
    w.reset();
}

void TestLayout::showAndActivate()
{
    w->show();
    // Qt reports a focus widget only for the active window, so the focus and key tests cannot
    // start until activation has arrived.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
}

void TestLayout::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("tabStop");

    using namespace expected::control;
    namespace caption = expected::caption;
    const QSize emptyLabel(1, 1); // a label sizes itself to its text
    QTest::newRow("Image1") << "Image1"
                            << "PictureBox" << Image1 << "" << false;
    QTest::newRow("ShpL") << "ShpL"
                          << "Shape" << ShpL << "" << false;
    QTest::newRow("BtAn") << "BtAn"
                          << "Button" << BtAn << caption::BtAn << true;
    QTest::newRow("BtAus") << "BtAus"
                           << "Button" << BtAus << caption::BtAus << true;
    QTest::newRow("BtEnde") << "BtEnde"
                            << "Button" << BtEnde << caption::BtEnde << true;
    QTest::newRow("PnL") << "PnL"
                         << "Panel" << PnL << caption::PnL << false;
    QTest::newRow("PnTz") << "PnTz"
                          << "Panel" << PnTz << caption::PnTz << false;
    // The expected data holds only a position for the labels. The 1 x 1 size is added here because
    // the caption is still empty.
    QTest::newRow("LbL") << "LbL"
                         << "Label" << QRect(LbL, emptyLabel) << "" << false;
    QTest::newRow("LbTz") << "LbTz"
                          << "Label" << QRect(LbTz, emptyLabel) << "" << false;
}

void TestLayout::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, tabStop);

    QWidget* c = control(name);
    QVERIFY(c);
    QCOMPARE(c->parentWidget(), w.get());
    // className() names the object's actual class, so a subclass with its own Q_OBJECT would fail
    // here even if it behaved the same.
    QCOMPARE(QString::fromLatin1(c->metaObject()->className()), kind);
    QCOMPARE(c->geometry(), geometry);
    // Buttons keep their caption in Qt's own "text" property. For a property that a class lacks,
    // property() gives an invalid QVariant whose toString() is empty, which also matches the empty
    // caption in the row.
    const char* captionProperty = kind == QLatin1String("Button") ? "text" : "caption";
    QCOMPARE(c->property(captionProperty).toString(), caption);
    // Only the Tab bit counts. A panel has tabStop false and can still receive the focus in other
    // ways, as the arrow key rows show.
    QCOMPARE(bool(c->focusPolicy() & Qt::TabFocus), tabStop);
    QVERIFY(c->isEnabled());
}

void TestLayout::window()
{
    QCOMPARE(FLicht, w.get());
    QCOMPARE(w->objectName(), QStringLiteral("FLicht"));
    QCOMPARE(w->windowTitle(), QString::fromUtf8(expected::title));
    QCOMPARE(w->size(), expected::client.size());
    // Compared before any show(), so no window manager has had a chance to move or resize the
    // window.
    QCOMPARE(w->pos(), expected::client.topLeft());
    QVERIFY(!w->isVisible());
    QCOMPARE(w->windowState(), Qt::WindowNoState);
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    // No minimum may hold the window open, otherwise resizingMovesNothing() could not shrink it to
    // 100 x 100.
    QCOMPARE(w->minimumSize(), QSize(0, 0));
    QVERIFY(!w->ISLICHT && !w->ISTAG && !w->ISALARM);

    // Destroying the window must also clear the global pointer, so that nothing reaches a dead
    // form through FLicht. The reset in cleanup() then finds nothing left to do.
    w.reset();
    QCOMPARE(FLicht, nullptr);
}

void TestLayout::formCreateClearsTheState()
{
    // A new form already has these flags false, as window() checks. They are set first so that the
    // test fails if FormCreate() leaves them alone.
    w->ISLICHT = true;
    w->ISTAG = true;
    w->FormCreate();
    QVERIFY(!w->ISLICHT);
    QVERIFY(!w->ISTAG);
    QVERIFY(!w->ISALARM);
}

void TestLayout::translationReachesOnlyTexts()
{
    // A translation of the form changes its captions, and nothing that merely looks like a
    // text to the form: the built-in picture's resource path, and the panel that labels
    // each status text.
    w.reset();
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // A failing QCOMPARE returns from the function at once, and the guard removes the translator
    // even then. It is declared after the translator, so it runs before the translator is
    // destroyed.
    const auto removeTranslator =
        qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    // Built only after the translator is installed, so that the captions set during construction
    // pass through it.
    w = std::make_unique<TFLicht>();

    QCOMPARE(w->BtAn->text(), QStringLiteral("[%1]").arg(expected::caption::BtAn));
    // Had the resource path been translated, it would carry brackets and name no resource, and the
    // picture would not have its 166 x 189 pixels.
    QCOMPARE(w->Image1->picture().size(), QSize(166, 189));
    QCOMPARE(w->LbL->labelledBy(), w->PnL);
    QCOMPARE(w->LbTz->labelledBy(), w->PnTz);
}

void TestLayout::icon()
{
    const QIcon icon = licht::Application::mainIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 32, 48, 64, 128, 256}) {
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QImage image = icon.pixmap(side, side).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // transparent corner
        QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
        // The built-in pixels are those of the installed PNG of the same size: a mix-up of
        // their byte order or premultiplication shows here.
        const QImage png(qEnvironmentVariable("LICHT_SOURCE_DIR") +
                         QStringLiteral("/resources/icon/licht-%1.png").arg(side));
        // Both sides are brought to the same unpremultiplied format, so only pixel values can
        // differ, not the way they are stored. LICHT_SOURCE_DIR must point at the source tree;
        // otherwise the PNG does not load, its image is null and the comparison fails.
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
                 png.convertToFormat(QImage::Format_ARGB32));
    }
}

void TestLayout::layoutLook()
{
    showAndActivate();
    // One picture of the whole window serves all checks below, so the coordinates are window
    // coordinates: a control's corner plus an offset inside it.
    const QImage shot = w->grab().toImage();
    const QColor theme = themeColor();
    auto at = [&](int x, int y) { return shot.pixelColor(x, y); };

    // The lamp: white inside, a black ring at its edge, window colour in the box's corners.
    QCOMPARE(at(48 + 32, 40 + 32), QColor(Qt::white));
    // The ring is sampled two pixels in from the left edge at half height, and next at offset 62
    // of 64, two pixels in from the bottom at half width.
    QCOMPARE(at(48 + 2, 40 + 32), QColor(Qt::black));
    QCOMPARE(at(48 + 32, 40 + 62), QColor(Qt::black));
    QCOMPARE(at(48, 40), theme);
    QCOMPARE(at(48 + 64, 40 + 64), theme);

    // The built-in picture, 166 x 189: its last column is cut off, and two rows of window
    // colour show below it.
    const QImage& initial = w->Image1->picture();
    QCOMPARE(initial.size(), QSize(166, 189));
    QCOMPARE(at(128, 16), initial.pixelColor(0, 0));
    QCOMPARE(at(128 + 164, 16 + 100), initial.pixelColor(164, 100));
    // The picture area is 165 x 191, so its columns run from 0 to 164. Column 165 of the picture
    // falls outside and must show the window, while rows 189 and 190 lie inside the area but below
    // the picture.
    QCOMPARE(at(128 + 165, 16 + 100), theme);
    QCOMPARE(at(128 + 80, 16 + 188), initial.pixelColor(80, 188));
    QCOMPARE(at(128 + 80, 16 + 189), theme);
    QCOMPARE(at(128 + 80, 16 + 190), theme);

    // Window and panels in the theme's colour, no status texts.
    QCOMPARE(at(10, 10), theme);
    QCOMPARE(at(60, 280), theme);
    QCOMPARE(at(60, 328), theme);
    QCOMPARE(w->LbL->size(), QSize(1, 1));
    QCOMPARE(w->LbTz->size(), QSize(1, 1));
    // Scans the strip that starts at the first label's corner, 160 x 20 pixels, so that any stray
    // text would be caught and not just one at a sampled point.
    for (int y = 296; y < 316; ++y)
        for (int x = 40; x < 200; ++x)
            QCOMPARE(at(x, y), theme);
    QVERIFY(w->BtAn->isEnabled() && w->BtAus->isEnabled() && w->BtEnde->isEnabled());
}

void TestLayout::picturePlacement_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("exact") << QSize(165, 191);
    QTest::newRow("larger") << QSize(300, 400);
    QTest::newRow("smaller") << QSize(100, 60);
    // Cut off on one side and short on the other: columns 0 to 164 are covered, but only rows 0 to
    // 9.
    QTest::newRow("wide and flat") << QSize(500, 10);
    // A default QSize is invalid and stands for no picture at all.
    QTest::newRow("none") << QSize();
}

void TestLayout::picturePlacement()
{
    QFETCH(QSize, size);
    QImage picture;
    // For the row without a size the image stays null. Its width and height are 0, so the loop
    // below expects the window colour everywhere.
    if (size.isValid()) {
        picture = QImage(size, QImage::Format_RGB32);
        picture.fill(QColor(0x20, 0xC0, 0x40));
    }
    w->Image1->setPicture(picture);
    const QImage shot = w->grab().toImage();

    // Never scaled or centred: every pixel of the picture area shows the picture where the
    // picture reaches and the window colour elsewhere; nothing spills outside the area.
    for (int y = 0; y < 191 + 4; ++y) {
        for (int x = 0; x < 165 + 4; ++x) {
            const bool inArea = x < 165 && y < 191;
            const bool covered = inArea && x < picture.width() && y < picture.height();
            const QColor expected = covered ? QColor(0x20, 0xC0, 0x40) : themeColor();
            // Up to 32955 pixels are compared per row, so a plain test is used and a failure names
            // the first wrong pixel.
            if (shot.pixelColor(128 + x, 16 + y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 of the picture area").arg(x).arg(y)));
        }
    }
}

void TestLayout::labelSizing_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("measuredAs");

    QTest::newRow("on") << "Licht ist an."
                        << "Licht ist an.";
    QTest::newRow("off") << "Licht ist aus."
                         << "Licht ist aus.";
    QTest::newRow("alarm") << "ALARM !_!"
                           << "ALARM !_!";
    // The ampersand marks the accelerator and is not drawn, so the label must be as wide as "Tag."
    // alone.
    QTest::newRow("accelerator") << "&Tag."
                                 << "Tag.";
}

void TestLayout::labelSizing()
{
    QFETCH(QString, caption);
    QFETCH(QString, measuredAs);

    Label* label = w->LbL;
    // The expected size comes from the label's own font, not from fixed numbers. A text measuring
    // 70 x 15 would call for a label of 71 x 16.
    const QSize text = QFontMetrics(label->font()).size(Qt::TextSingleLine, measuredAs);
    label->setCaption(caption);
    QCOMPARE(label->geometry(), QRect(QPoint(40, 296), text + QSize(1, 1)));

    // Growing and shrinking keep the top-left corner; no text means 1 x 1.
    label->setCaption(caption + caption);
    QVERIFY(label->width() > text.width() + 1);
    label->setCaption(caption);
    QCOMPARE(label->geometry(), QRect(QPoint(40, 296), text + QSize(1, 1)));
    label->setCaption(QString());
    QCOMPARE(label->geometry(), QRect(40, 296, 1, 1));
}

void TestLayout::panelsFollowWindowUntilSet()
{
    // Takes a fresh picture on each call, so it sees the latest setColor(). The point (10, 5) lies
    // well inside the one-pixel bevel.
    auto panelColor = [this](Panel* panel) {
        return w->grab().toImage().pixelColor(panel->geometry().topLeft() + QPoint(10, 5));
    };
    w->setColor(Qt::darkCyan);
    QCOMPARE(panelColor(w->PnL), QColor(Qt::darkCyan));
    QCOMPARE(panelColor(w->PnTz), QColor(Qt::darkCyan));

    // Once a panel has a colour of its own, it keeps it; the other one still follows.
    w->PnL->setColor(Qt::magenta);
    w->setColor(Qt::darkGreen);
    QCOMPARE(panelColor(w->PnL), QColor(Qt::magenta));
    QCOMPARE(panelColor(w->PnTz), QColor(Qt::darkGreen));
}

void TestLayout::panelBevel_data()
{
    QTest::addColumn<QPoint>("at"); // relative to the panel's top-left corner
    QTest::addColumn<QPalette::ColorRole>("role");

    // Raised by one pixel: light along the top and left, dark along the bottom and right,
    // which own the far corners; the inside in the window's colour.
    QTest::newRow("top left") << QPoint(0, 0) << QPalette::Light;
    QTest::newRow("top") << QPoint(100, 0) << QPalette::Light;
    QTest::newRow("left") << QPoint(0, 9) << QPalette::Light;
    // Column 263 and row 17 are the panel's last ones. This corner belongs to both the top and the
    // right edge, and the dark right edge wins.
    QTest::newRow("top right") << QPoint(263, 0) << QPalette::Dark;
    QTest::newRow("right") << QPoint(263, 9) << QPalette::Dark;
    QTest::newRow("bottom left") << QPoint(0, 17) << QPalette::Dark;
    QTest::newRow("bottom") << QPoint(100, 17) << QPalette::Dark;
    QTest::newRow("inside") << QPoint(3, 3) << QPalette::Window;
}

void TestLayout::panelBevel()
{
    QFETCH(QPoint, at);
    QFETCH(QPalette::ColorRole, role);
    const QImage shot = w->grab().toImage();
    // The panel is a direct child of the window, so its pos() plus the offset is a position in the
    // window's picture.
    QCOMPARE(shot.pixel(w->PnL->pos() + at), QApplication::palette().color(role).rgb());
}

void TestLayout::resizingMovesNothing()
{
    QList<QRect> before;
    // Direct children have their geometry relative to the window itself. The list is kept so that
    // index i means the same widget before and after.
    const QList<QWidget*> children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        before << child->geometry();
    w->resize(800, 900);
    w->resize(100, 100);
    for (int i = 0; i < children.size(); ++i)
        QCOMPARE(children[i]->geometry(), before[i]);
}

void TestLayout::focusAtStart()
{
    showAndActivate();
    QCOMPARE(QApplication::focusWidget(), w->BtAn);
}

void TestLayout::tabCycles_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QStringList>("visits");
    // Focus starts on BtAn, and four steps over three buttons show the wrap-around. The panels
    // must not turn up, as they are no tab stops.
    QTest::newRow("Tab") << Qt::Key_Tab << QStringList{"BtAus", "BtEnde", "BtAn", "BtAus"};
    // Qt delivers Shift+Tab as Key_Backtab. The first step already wraps, from BtAn back to
    // BtEnde.
    QTest::newRow("Shift+Tab") << Qt::Key_Backtab
                               << QStringList{"BtEnde", "BtAus", "BtAn", "BtEnde"};
}

void TestLayout::tabCycles()
{
    QFETCH(Qt::Key, key);
    QFETCH(QStringList, visits);
    showAndActivate();
    for (const QString& name : visits) {
        // The focus widget is asked for anew at each step, so the key goes to where the previous
        // one led.
        QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void TestLayout::arrowKeys_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    // An empty name means that no control is disabled for the row.
    QTest::addColumn<QString>("disabled");
    QTest::addColumn<QString>("to");

    QTest::newRow("Right to the next button") << "BtAn" << Qt::Key_Right << ""
                                              << "BtAus";
    QTest::newRow("Down to the next button") << "BtAus" << Qt::Key_Down << ""
                                             << "BtEnde";
    QTest::newRow("Left to the previous button") << "BtAus" << Qt::Key_Left << ""
                                                 << "BtAn";
    QTest::newRow("Up to the previous button") << "BtEnde" << Qt::Key_Up << ""
                                               << "BtAus";
    // Arrow keys move through the panels too, although Tab leaves them out.
    QTest::newRow("Right from Ende onto a panel") << "BtEnde" << Qt::Key_Right << ""
                                                  << "PnL";
    QTest::newRow("Left from the first wraps to the last") << "BtAn" << Qt::Key_Left << ""
                                                           << "PnTz";
    QTest::newRow("disabled buttons are passed by") << "BtAn" << Qt::Key_Down << "BtAus"
                                                    << "BtEnde";
}

void TestLayout::arrowKeys()
{
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, disabled);
    QFETCH(QString, to);

    showAndActivate();
    if (!disabled.isEmpty())
        control(disabled)->setEnabled(false);
    control(from)->setFocus();
    // Confirms the starting point first, so that a wrong end point can only come from the key.
    QCOMPARE(QApplication::focusWidget(), control(from));
    QTest::keyClick(control(from), key);
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
}

void TestLayout::focusedPanelIgnoresKeys()
{
    showAndActivate();
    // Counts the panel's mouseDown signals, to show that Space, Return and Enter are not taken for
    // a press.
    QSignalSpy presses(w->PnL, &Panel::mouseDown);
    w->BtEnde->setFocus();
    // An arrow key is used to bring the focus to the panel, because neither Tab nor a click does
    // so.
    QTest::keyClick(w->BtEnde, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), w->PnL);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Space,
                        Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(w->PnL, key);
        QCOMPARE(QApplication::focusWidget(), w->PnL);
    }
    QCOMPARE(presses.count(), 0);
    // Tab must still lead away, or the keyboard user would be stuck on the panel.
    QTest::keyClick(w->PnL, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w->PnL);
    QVERIFY(w->isVisible());
}

void TestLayout::clickDoesNotFocusPanel()
{
    showAndActivate();
    QTest::mouseClick(w->PnL, Qt::LeftButton);
    QTest::mouseClick(w->PnL, Qt::RightButton);
    // The focus must still be where showing the window put it, after a left and a right click
    // alike.
    QCOMPARE(QApplication::focusWidget(), w->BtAn);
}

int main(int argc, char** argv)
{
    // Written out instead of using QTEST_MAIN, so that the tests run under the program's own
    // application class. It must exist before any window is built.
    licht::Application app(argc, argv);
    TestLayout test;
    // qExec() returns 0 only if no test failed, and that becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layout.moc"
