// Captions at the desktop's font: whatever the application font, every control keeps its
// place and size and its caption shows whole; a panel reached by the arrow keys shows it.
#include "tflicht.h"

#include "expected.h"
#include "surroundings.h"

#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

const QString dejaVu = QStringLiteral("DejaVu Sans");
// GNOME's font on Debian (fonts-noto-core, which tools/setup.sh test installs): its
// "Einschalten" and "Ausschalten" fit at different sizes.
const QString noto = QStringLiteral("Noto Sans");

// A table of both families at each of the given sizes.
void familiesAt(std::initializer_list<int> sizes)
{
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<int>("points");
    for (const QString& name : {dejaVu, noto})
        for (int points : sizes)
            QTest::addRow("%s %d pt", qPrintable(name), points) << name << points;
}

// When the desktop's font or style reaches the window: before it is built, or while it is
// shown, as when the user changes them in the desktop's settings.
enum class Change { beforeBuilding, whileShown };

// Where a caption's pixels are, and how much ink it has: the sum of every pixel's coverage,
// which, unlike a count of pixels, hardly depends on where a smoothed glyph's edges fall.
struct Ink
{
    QRect box;
    double mass = 0;
};

// A pixel is part of the box when it differs this much in some channel; fainter edge pixels
// of smoothed glyphs vary with the background they are blended into.
constexpr int inkThreshold = 64;

int difference(QRgb a, QRgb b)
{
    return std::max(
        {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
}

// The ink of a caption: where the control drawn with it differs from the control drawn
// without it. Coverage is measured against the strongest difference, a pixel wholly inside
// a stroke.
Ink inkBetween(const QImage& with, const QImage& without)
{
    Ink ink;
    int strongest = 0;
    long total = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const int d = difference(with.pixel(x, y), without.pixel(x, y));
            if (d >= inkThreshold)
                ink.box |= QRect(x, y, 1, 1);
            strongest = std::max(strongest, d);
            total += d;
        }
    }
    ink.mass = strongest > 0 ? double(total) / strongest : 0;
    return ink;
}

// The text drawn with room all around, black on white, in the given font.
Ink unclippedInk(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    QImage canvas(metrics.horizontalAdvance(text) + 4 * metrics.height(), 3 * metrics.height(),
                  QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(2 * metrics.height(), metrics.height() + metrics.ascent()), text);
    }
    QImage white(canvas.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    return inkBetween(canvas, white);
}

// The pixel size at which the text, drawn unclipped, has this ink: its width and height to a
// pixel and about as much ink (within a tenth). The sizes tried are the font itself and every
// smaller pixel size of its family; nothing when none matches, as for a caption cut by its control.
std::optional<int> wholeAt(const Ink& ink, const QString& text, const QFont& font)
{
    auto matches = [&](const QFont& candidate) {
        const Ink whole = unclippedInk(text, candidate);
        return qAbs(ink.box.width() - whole.box.width()) <= 1 &&
               qAbs(ink.box.height() - whole.box.height()) <= 1 &&
               qAbs(ink.mass - whole.mass) <= whole.mass * 0.1;
    };
    const int pixels = QFontInfo(font).pixelSize();
    if (matches(font))
        return pixels;
    QFont smaller = font;
    for (int size = pixels - 1; size >= 6; --size) {
        smaller.setPixelSize(size);
        if (matches(smaller))
            return size;
    }
    return std::nullopt;
}

QString captionOf(QWidget* control)
{
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    return control->property("caption").toString();
}

void setCaptionOf(QWidget* control, const QString& caption)
{
    if (auto* button = qobject_cast<QPushButton*>(control))
        button->setText(caption);
    else
        control->setProperty("caption", caption);
}

Ink captionInk(QWidget* control)
{
    const QString caption = captionOf(control);
    const QImage with = control->grab().toImage();
    setCaptionOf(control, QString());
    const QImage without = control->grab().toImage();
    setCaptionOf(control, caption);
    return inkBetween(with, without);
}

// Where a control centres its caption: a button in the style's contents rectangle, a panel
// in its whole rectangle.
QRect captionPlace(QWidget* control)
{
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return control->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    return control->rect();
}

// Where a caption may have ink: inside a button's frame and the style's contents rectangle,
// where the style cuts off a caption larger than that, and to the left and right as far from
// the frame as the style's button margin asks (half of it on each side); inside a panel's
// bevel.
QRect captionArea(QWidget* control)
{
    if (qobject_cast<QPushButton*>(control)) {
        const int frame = control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int side = frame + control->style()->pixelMetric(QStyle::PM_ButtonMargin) / 2;
        return control->rect().adjusted(side, frame, -side, -frame) & captionPlace(control);
    }
    return control->rect().adjusted(1, 1, -1, -1);
}

// The box of every pixel the text touches, drawn unclipped and centred in `place`, as the
// controls centre their captions.
QRect wholeInkIn(const QString& text, const QFont& font, const QRect& place)
{
    const int margin = 3 * QFontMetrics(font).height();
    QImage canvas(place.size() + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(margin, margin), place.size()),
                         Qt::AlignCenter | Qt::TextDontClip, text);
    }
    QRect box;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != QColor(Qt::white).rgb())
                box |= QRect(x, y, 1, 1);
    return box.translated(place.topLeft() - QPoint(margin, margin));
}

// The largest pixel size of the font's family, the font's own at most, at which every one of
// the controls' captions shows whole inside its caption area.
int largestFittingAll(const QList<QWidget*>& controls, const QFont& font)
{
    QFont candidate = font;
    for (int size = QFontInfo(font).pixelSize(); size > 1; --size) {
        candidate.setPixelSize(size);
        if (std::all_of(controls.begin(), controls.end(), [&](QWidget* control) {
                return captionArea(control).contains(
                    wholeInkIn(captionOf(control), candidate, captionPlace(control)));
            }))
            return size;
    }
    return 1;
}

// The two switch buttons draw their captions in one size; every other control on its own.
QList<QWidget*> drawnAlike(QWidget* control)
{
    QWidget* window = control->window();
    const QList<QWidget*> pair = {window->findChild<QWidget*>(QStringLiteral("BtAn")),
                                  window->findChild<QWidget*>(QStringLiteral("BtAus"))};
    return pair.contains(control) ? pair : QList<QWidget*>{control};
}

// The size a control's caption is to be drawn in: the largest at which it and the captions
// drawn alike with it all show whole.
int largestFitting(QWidget* control, const QFont& font)
{
    return largestFittingAll(drawnAlike(control), font);
}

// A style whose buttons have thick frames and wide margins, and with them a smaller contents
// rectangle than Fusion's: a caption fitted to the whole button, or to the button inside its
// frame, is cut under it. The margins lie inside the frame on the left and the right, half of
// PM_ButtonMargin each, and the caption is drawn between them.
class ThickFrames : public QProxyStyle
{
public:
    ThickFrames() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_DefaultFrameWidth)
            return 4;
        if (metric == PM_ButtonMargin)
            return 14;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override
    {
        const QRect rect = QProxyStyle::subElementRect(element, option, widget);
        if (element != SE_PushButtonContents)
            return rect;
        const int margin = pixelMetric(PM_ButtonMargin, option, widget) / 2;
        return rect.adjusted(margin, 0, -margin, 0);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        drawControl(CE_PushButtonBevel, button, painter, widget);
        QStyleOptionButton label = *button;
        label.rect = subElementRect(SE_PushButtonContents, button, widget);
        drawControl(CE_PushButtonLabel, &label, painter, widget);
    }
};

QString describe(const Ink& ink)
{
    return QStringLiteral("ink %1,%2 %3x%4, %5 px worth")
        .arg(ink.box.x())
        .arg(ink.box.y())
        .arg(ink.box.width())
        .arg(ink.box.height())
        .arg(ink.mass, 0, 'f', 1);
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void captionsStayWhole_data();
    void captionsStayWhole();
    void switchButtonsShareOneSize_data();
    void switchButtonsShareOneSize();
    void switchButtonsFollowEachOther_data();
    void switchButtonsFollowEachOther();
    void switchButtonsCountEveryCaption_data();
    void switchButtonsCountEveryCaption();
    void switchButtonsFollowOnScreen_data();
    void switchButtonsFollowOnScreen();
    void defaultFontDrawsAsBefore_data();
    void defaultFontDrawsAsBefore();
    void cutCaptionIsNoticed();
    void labelsSizeToText_data();
    void labelsSizeToText();
    void focusedPanelShowsFrame_data();
    void focusedPanelShowsFrame();
    void resizedPanelRefitsCaption_data();
    void resizedPanelRefitsCaption();
    void resizedButtonRefitsCaption_data();
    void resizedButtonRefitsCaption();

private:
    void makeWindow(int points, Change fontChange, bool thickFrames = false,
                    Change styleChange = Change::beforeBuilding);
    QWidget* control(const QString& name) const { return w->findChild<QWidget*>(name); }

    // Where a row names a family the machine lacks: skipped with the reason, or failed with
    // LICHT_REQUIRE_TOOLS=1.
    bool haveFamily(const QString& name);

    QString family = dejaVu;
    QFont originalFont;
    QString originalStyle;
    std::unique_ptr<TFLicht> w;
};

void TestCaptions::initTestCase()
{
    originalFont = QApplication::font();
    originalStyle = QApplication::style()->name();
    QVERIFY2(QFontInfo(QFont(dejaVu, 9)).family() == dejaVu, "DejaVu Sans is not installed");
}

bool TestCaptions::haveFamily(const QString& name)
{
    if (QFontInfo(QFont(name, 9)).family() == name)
        return true;
    const QString why =
        name + QStringLiteral(" is not installed (tools/setup.sh test installs it)");
    if (qEnvironmentVariableIntValue("LICHT_REQUIRE_TOOLS") == 1)
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    else
        QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
    return false;
}

void TestCaptions::cleanup()
{
    w.reset();
    family = dejaVu;
    QApplication::setFont(originalFont);
    if (QApplication::style()->name() != originalStyle)
        QApplication::setStyle(originalStyle);
}

void TestCaptions::makeWindow(int points, Change fontChange, bool thickFrames, Change styleChange)
{
    if (fontChange == Change::beforeBuilding)
        QApplication::setFont(QFont(family, points));
    if (thickFrames && styleChange == Change::beforeBuilding)
        QApplication::setStyle(new ThickFrames);
    w = std::make_unique<TFLicht>();
    if (fontChange == Change::beforeBuilding && styleChange == Change::beforeBuilding)
        return;
    // Shown and painted first, with every caption fitted to what it had then.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->grab();
    if (fontChange == Change::whileShown) {
        QApplication::setFont(QFont(family, points));
        // The toolkit hands the new font to the widgets through posted events.
        QTRY_COMPARE(w->BtAn->font(), QFont(family, points));
    }
    if (thickFrames && styleChange == Change::whileShown)
        QApplication::setStyle(new ThickFrames);
}

void TestCaptions::captionsStayWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("points");
    QTest::addColumn<Change>("fontChange");
    QTest::addColumn<bool>("thickFrames");
    QTest::addColumn<Change>("styleChange");

    using namespace expected::control;
    const QList<std::pair<QString, QRect>> controls = {
        {"BtAn", BtAn}, {"BtAus", BtAus}, {"BtEnde", BtEnde}, {"PnL", PnL}, {"PnTz", PnTz},
    };
    const Change before = Change::beforeBuilding;
    const Change shown = Change::whileShown;
    for (const auto& [name, geometry] : controls) {
        for (int points = 8; points <= 16; ++points)
            QTest::addRow("%s %d pt", qPrintable(name), points)
                << name << geometry << points << before << false << before;
        for (int points : {10, 16})
            QTest::addRow("%s %d pt, font changed while shown", qPrintable(name), points)
                << name << geometry << points << shown << false << before;
        for (int points : {9, 11, 13, 16})
            QTest::addRow("%s %d pt, thick frames", qPrintable(name), points)
                << name << geometry << points << before << true << before;
        for (int points : {11, 16})
            QTest::addRow("%s %d pt, style changed to thick frames while shown", qPrintable(name),
                          points)
                << name << geometry << points << before << true << shown;
    }
}

void TestCaptions::captionsStayWhole()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, points);
    QFETCH(Change, fontChange);
    QFETCH(bool, thickFrames);
    QFETCH(Change, styleChange);

    makeWindow(points, fontChange, thickFrames, styleChange);
    QWidget* c = control(name);
    QVERIFY(c);
    QCOMPARE(c->font(), QFont(family, points));
    QCOMPARE(c->geometry(), geometry);
    if (thickFrames)
        QVERIFY(c->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) == 4);

    const Ink ink = captionInk(c);
    QVERIFY(ink.mass > 0);
    QVERIFY2(captionArea(c).contains(ink.box), qPrintable(describe(ink)));
    const std::optional<int> size = wholeAt(ink, captionOf(c), c->font());
    QVERIFY2(size, qPrintable(describe(ink) + QStringLiteral(" matches no whole caption")));
    // The caption is drawn in the largest size that shows whole, which is the font's own
    // wherever that fits, and never smaller than at 9 pt.
    const int largest = largestFitting(c, c->font());
    QCOMPARE(*size, largest);
    if (!thickFrames && points >= 9)
        QVERIFY2(*size >= largestFitting(c, QFont(family, 9)), qPrintable(describe(ink)));
}

void TestCaptions::switchButtonsShareOneSize_data()
{
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<int>("points");
    QTest::addColumn<Change>("fontChange");
    QTest::addColumn<bool>("thickFrames");
    const Change before = Change::beforeBuilding;
    for (const QString& name : {dejaVu, noto}) {
        for (int points = 8; points <= 16; ++points)
            QTest::addRow("%s %d pt", qPrintable(name), points)
                << name << points << before << false;
        for (int points : {11, 16})
            QTest::addRow("%s %d pt, font changed while shown", qPrintable(name), points)
                << name << points << Change::whileShown << false;
        for (int points : {9, 11, 16})
            QTest::addRow("%s %d pt, thick frames", qPrintable(name), points)
                << name << points << before << true;
    }
}

void TestCaptions::switchButtonsShareOneSize()
{
    // "Einschalten" and "Ausschalten" are drawn in one size, the largest at which both show
    // whole inside the style's contents rectangle, clear of the frame by the style's margin.
    QFETCH(QString, fontFamily);
    QFETCH(int, points);
    QFETCH(Change, fontChange);
    QFETCH(bool, thickFrames);
    if (!haveFamily(fontFamily))
        return;
    family = fontFamily;
    makeWindow(points, fontChange, thickFrames);
    const QList<QWidget*> pair = {w->BtAn, w->BtAus};
    const int largest = largestFittingAll(pair, w->BtAn->font());
    QList<int> sizes;
    for (QWidget* c : pair) {
        const Ink ink = captionInk(c);
        const QString what = c->objectName() + QStringLiteral(": ") + describe(ink);
        QVERIFY2(ink.mass > 0, qPrintable(what));
        QVERIFY2(captionPlace(c).contains(ink.box), qPrintable(what));
        QVERIFY2(captionArea(c).contains(ink.box), qPrintable(what));
        const std::optional<int> size = wholeAt(ink, captionOf(c), c->font());
        QVERIFY2(size, qPrintable(what + QStringLiteral(" matches no whole caption")));
        sizes.append(*size);
    }
    QCOMPARE(sizes.at(0), sizes.at(1));
    QCOMPARE(sizes.at(0), largest);
}

void TestCaptions::switchButtonsFollowEachOther_data()
{
    familiesAt({9, 14});
}

void TestCaptions::switchButtonsFollowEachOther()
{
    // Shown, the pair stays at one size when one of them changes: a short caption on
    // Ausschalten lets Einschalten grow back to its own largest size, a narrow Einschalten
    // makes both smaller, and each change undone brings back the size before.
    QFETCH(QString, fontFamily);
    QFETCH(int, points);
    if (!haveFamily(fontFamily))
        return;
    family = fontFamily;
    makeWindow(points, Change::beforeBuilding);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QList<QWidget*> pair = {w->BtAn, w->BtAus};
    auto drawnSizes = [&] {
        QList<int> sizes;
        for (QWidget* c : pair) {
            const Ink ink = captionInk(c);
            const std::optional<int> size = wholeAt(ink, captionOf(c), c->font());
            sizes.append(size && captionArea(c).contains(ink.box) ? *size : -1);
        }
        return sizes;
    };
    const int together = largestFittingAll(pair, w->BtAn->font());
    QCOMPARE(drawnSizes(), QList<int>({together, together}));

    w->BtAus->setText(QStringLiteral("Aus"));
    const int shortPair = largestFittingAll(pair, w->BtAn->font());
    QCOMPARE(shortPair, largestFittingAll({w->BtAn}, w->BtAn->font()));
    QCOMPARE(drawnSizes(), QList<int>({shortPair, shortPair}));
    w->BtAus->setText(QString::fromUtf8(expected::caption::BtAus));
    QCOMPARE(drawnSizes(), QList<int>({together, together}));

    w->BtAn->resize(60, w->BtAn->height());
    const int narrow = largestFittingAll(pair, w->BtAn->font());
    QVERIFY(narrow < together);
    QCOMPARE(drawnSizes(), QList<int>({narrow, narrow}));
    w->BtAn->resize(expected::control::BtAn.size());
    QCOMPARE(drawnSizes(), QList<int>({together, together}));
}

void TestCaptions::switchButtonsCountEveryCaption_data()
{
    // Sizes at which "Einschalten" needs a smaller size than the button's font.
    familiesAt({14, 16});
}

void TestCaptions::switchButtonsCountEveryCaption()
{
    // Every caption of the pair decides the size, not only the one that looks longest: a
    // caption padded with spaces takes more room than "Einschalten" but has far less ink, and
    // the pair is still drawn at the size at which "Einschalten" shows whole.
    QFETCH(QString, fontFamily);
    QFETCH(int, points);
    if (!haveFamily(fontFamily))
        return;
    family = fontFamily;
    makeWindow(points, Change::beforeBuilding);
    const QString padding(12, QLatin1Char(' '));
    w->BtAus->setText(padding + QStringLiteral("Aus") + padding);
    const QFontMetrics metrics(w->BtAn->font());
    QVERIFY(metrics.horizontalAdvance(w->BtAus->text()) >
            metrics.horizontalAdvance(w->BtAn->text()));
    const QList<QWidget*> pair = {w->BtAn, w->BtAus};
    const int together = largestFittingAll(pair, w->BtAn->font());
    QVERIFY(together < QFontInfo(w->BtAn->font()).pixelSize());
    for (QWidget* c : pair) {
        const Ink ink = captionInk(c);
        const QString what = c->objectName() + QStringLiteral(": ") + describe(ink);
        QVERIFY2(captionArea(c).contains(ink.box), qPrintable(what));
        const std::optional<int> size = wholeAt(ink, captionOf(c).trimmed(), c->font());
        QVERIFY2(size, qPrintable(what + QStringLiteral(" matches no whole caption")));
        QCOMPARE(*size, together);
    }
}

void TestCaptions::switchButtonsFollowOnScreen_data()
{
    familiesAt({9, 14});
}

void TestCaptions::switchButtonsFollowOnScreen()
{
    // A longer caption on Ausschalten makes the pair smaller, and Einschalten shows its new
    // size on the screen too, not only where it is drawn anew: the window's own image of it
    // becomes what the button draws now.
    QFETCH(QString, fontFamily);
    QFETCH(int, points);
    if (!haveFamily(fontFamily))
        return;
    family = fontFamily;
    makeWindow(points, Change::beforeBuilding);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const auto onScreen = [this] {
        return w->screen()
            ->grabWindow(w->winId(), w->BtAn->x(), w->BtAn->y(), w->BtAn->width(),
                         w->BtAn->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawn = [this] {
        return w->BtAn->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QList<QWidget*> pair = {w->BtAn, w->BtAus};
    QTRY_COMPARE(onScreen(), drawn());
    const int before = largestFittingAll(pair, w->BtAn->font());
    const QImage shown = onScreen();
    // Drawn on the screen only: drawing Einschalten anywhere else first would fit the pair
    // anew there, and the screen would be left to show what it showed.
    w->BtAus->setText(QStringLiteral("Ausschalten jetzt"));
    QVERIFY(largestFittingAll(pair, w->BtAn->font()) < before);
    QTRY_VERIFY(onScreen() != shown);
    QCOMPARE(onScreen(), drawn());
}

void TestCaptions::defaultFontDrawsAsBefore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("points");
    // At 9 pt "Ausschalten" comes closer to the frame than the style's margin, and the pair
    // is drawn a pixel smaller (switchButtonsShareOneSize).
    for (const char* name : {"BtAn", "BtAus", "BtEnde"})
        QTest::addRow("%s 8 pt", name) << name << 8;
    QTest::addRow("BtEnde 9 pt") << "BtEnde" << 9;
}

void TestCaptions::defaultFontDrawsAsBefore()
{
    // A caption that fits leaves the toolkit's own drawing of the button untouched.
    QFETCH(QString, name);
    QFETCH(int, points);
    makeWindow(points, Change::beforeBuilding);
    auto* button = qobject_cast<QPushButton*>(control(name));
    QVERIFY(button);
    auto* plain = new QPushButton(button->text(), w.get());
    plain->setAutoDefault(false);
    plain->setPalette(button->palette());
    plain->setGeometry(button->geometry());
    QCOMPARE(button->grab().toImage(), plain->grab().toImage());
}

void TestCaptions::cutCaptionIsNoticed()
{
    // The check above tells a cut caption from a whole one: the toolkit's own button cuts
    // "Ausschalten" at 16 pt.
    makeWindow(16, Change::beforeBuilding);
    auto* plain = new QPushButton(QString::fromUtf8(expected::caption::BtAus), w.get());
    plain->setGeometry(expected::control::BtAus);
    const Ink ink = captionInk(plain);
    QVERIFY(ink.mass > 0);
    QVERIFY2(!wholeAt(ink, plain->text(), plain->font()), qPrintable(describe(ink)));
}

void TestCaptions::labelsSizeToText_data()
{
    QTest::addColumn<int>("points");
    for (int points : {8, 9, 11, 12, 16})
        QTest::addRow("%d pt", points) << points;
}

void TestCaptions::labelsSizeToText()
{
    QFETCH(int, points);
    makeWindow(points, Change::beforeBuilding);
    const QString texts[] = {expected::text::lightOn, expected::text::alarm};
    for (const QString& text : texts) {
        w->LbTz->setCaption(text);
        const QSize measured = QFontMetrics(QFont(family, points)).size(Qt::TextSingleLine, text);
        QCOMPARE(w->LbTz->geometry(), QRect(expected::control::LbTz, measured + QSize(1, 1)));
    }
}

void TestCaptions::focusedPanelShowsFrame_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("16 pt") << 16;
}

void TestCaptions::focusedPanelShowsFrame()
{
    QFETCH(int, points);
    makeWindow(points, Change::beforeBuilding);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QColor window = QApplication::palette().color(QPalette::Window);

    // Just inside the bevel, in the middle of each side.
    auto frameShows = [&](const QImage& shot) {
        const int right = shot.width() - 2;
        const int bottom = shot.height() - 2;
        const QPoint points[] = {{shot.width() / 2, 1},
                                 {shot.width() / 2, bottom},
                                 {1, shot.height() / 2},
                                 {right, shot.height() / 2}};
        int framed = 0;
        for (const QPoint& p : points)
            framed += shot.pixelColor(p) != window;
        if (framed != 0 && framed != 4)
            qWarning("focus frame on %d of 4 sides", framed);
        return framed == 4;
    };

    const QImage before = w->PnL->grab().toImage();
    const Ink inkBefore = captionInk(w->PnL);
    QVERIFY(!frameShows(before));

    w->BtEnde->setFocus();
    QTest::keyClick(w->BtEnde, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), w->PnL);
    const QImage focused = w->PnL->grab().toImage();
    QVERIFY(frameShows(focused));
    QVERIFY(!frameShows(w->PnTz->grab().toImage()));
    // The inside keeps the panel's colour, the bevel stays, and the caption neither moves nor
    // changes size.
    QCOMPARE(focused.pixelColor(10, focused.height() / 2), window);
    QCOMPARE(focused.pixelColor(focused.width() - 10, 4), window);
    for (int x = 0; x < focused.width(); ++x) {
        QCOMPARE(focused.pixel(x, 0), before.pixel(x, 0));
        QCOMPARE(focused.pixel(x, focused.height() - 1), before.pixel(x, before.height() - 1));
    }
    const Ink inkFocused = captionInk(w->PnL);
    QCOMPARE(inkFocused.box, inkBefore.box);
    QVERIFY2(captionArea(w->PnL).contains(inkFocused.box), qPrintable(describe(inkFocused)));

    // The arrows bring the focus the other way round to "Tageszeit".
    w->BtAn->setFocus();
    QTest::keyClick(w->BtAn, Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), w->PnTz);
    QVERIFY(frameShows(w->PnTz->grab().toImage()));
    QVERIFY(!frameShows(w->PnL->grab().toImage()));

    // Tab leaves the panel, and the frame goes with the focus.
    QTest::keyClick(w->PnTz, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w->PnTz);
    QVERIFY(!frameShows(w->PnTz->grab().toImage()));
}

void TestCaptions::resizedPanelRefitsCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("points");
    for (const char* name : {"PnL", "PnTz"}) {
        QTest::addRow("%s 9 pt", name) << name << 9;
        QTest::addRow("%s 16 pt", name) << name << 16;
    }
}

void TestCaptions::resizedPanelRefitsCaption()
{
    // A shown panel made too narrow for its caption, and then as wide as before, draws the
    // caption in the largest size that shows whole at each width: a panel fits its caption
    // once when shown and again only when its size changes.
    QFETCH(QString, name);
    QFETCH(int, points);
    makeWindow(points, Change::beforeBuilding);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* c = control(name);
    QVERIFY(c);
    const QSize full = c->size();
    for (const QSize size : {QSize(40, full.height()), full}) {
        c->resize(size);
        const Ink ink = captionInk(c);
        QVERIFY(ink.mass > 0);
        QVERIFY2(captionArea(c).contains(ink.box), qPrintable(describe(ink)));
        const std::optional<int> drawn = wholeAt(ink, captionOf(c), c->font());
        QVERIFY2(drawn, qPrintable(describe(ink)));
        QCOMPARE(*drawn, largestFitting(c, c->font()));
    }
}

void TestCaptions::resizedButtonRefitsCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("thickFrames");
    QTest::addColumn<QList<int>>("widths");
    // From the form's width down to where the longer captions need a smaller size, and up
    // beyond it, where every caption shows at the font's own size. The narrowest widths keep
    // the captions at 10 pixels and more, where their ink tells one size from the next.
    const int form = expected::control::BtAn.width();
    const QList<int> plain = {form, 70, form, form + 50};
    // The margins leave the caption 22 pixels less room.
    const QList<int> thick = {form, form + 50, form + 21};
    for (const char* name : {"BtAn", "BtAus", "BtEnde"}) {
        for (int points : {9, 16})
            QTest::addRow("%s %d pt", name, points) << name << points << false << plain;
        for (int points : {11, 16})
            QTest::addRow("%s %d pt, thick frames", name, points)
                << name << points << true << thick;
    }
}

void TestCaptions::resizedButtonRefitsCaption()
{
    // A shown button made narrower and then wider again draws its caption in the largest size
    // that shows whole at each width, as a panel does: a button fits its caption as it first
    // paints, and fits it again whenever its size changes.
    QFETCH(QString, name);
    QFETCH(int, points);
    QFETCH(bool, thickFrames);
    QFETCH(QList<int>, widths);
    makeWindow(points, Change::beforeBuilding, thickFrames);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* c = control(name);
    QVERIFY(qobject_cast<QPushButton*>(c));
    for (const int width : widths) {
        // Painted with its caption before each change of size, as on the screen: the caption
        // taken away and put back for measuring ink would have it fitted anew anyway.
        c->grab();
        // The switch buttons are resized together: one alone would keep the other's caption,
        // and with it both, at the size its own width allows.
        for (QWidget* alike : drawnAlike(c))
            alike->resize(width, alike->height());
        const Ink ink = captionInk(c);
        const QString at = QStringLiteral(" at %1 pixels wide").arg(width);
        QVERIFY(ink.mass > 0);
        QVERIFY2(captionArea(c).contains(ink.box), qPrintable(describe(ink) + at));
        const std::optional<int> drawn = wholeAt(ink, captionOf(c), c->font());
        QVERIFY2(drawn,
                 qPrintable(describe(ink) + QStringLiteral(" matches no whole caption") + at));
        QCOMPARE(*drawn, largestFitting(c, c->font()));
    }
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
