/*
 * Looks up what the tests expect in a JSON document that is parsed on first use and kept for the
 * whole run. Lookups walk a slash-separated path from the root, check the kind of what they find
 * and convert it; a missing or unfit entry stops the process through qFatal. Texts are also cached
 * by path, because callers get bare pointers into them. A state is resolved in two steps: its
 * entry holds names, which lead on to the colours, texts and pictures themselves.
 */
#include "expected.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>
#include <map>
#include <string>

// The names in expected.h are read while the test programs start, perhaps before the
// resource's own start-up code has run, so the document registers it itself.
static void registerExpectedResource()
{
    // The macro declares the resource's init function where it is used, so it has to stand in a
    // function outside any namespace; inside one it would name a function that does not exist.
    Q_INIT_RESOURCE(expected);
}

namespace expected {
namespace {

const QJsonObject& document()
{
    // A local static is built at the first call, so constants initialised in other source files
    // can use it whatever the order of start-up.
    static const QJsonObject root = [] {
        registerExpectedResource();
        QFile file(QStringLiteral(":/tests/support/expected.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("expected.json is not built into the test kit");
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
        if (!parsed.isObject())
            qFatal("expected.json, at byte %d: %s", error.offset, qPrintable(error.errorString()));
        return parsed.object();
    }();
    return root;
}

QJsonValue valueAt(const char* path)
{
    QJsonValue value(document());
    for (const QString& key : QString::fromUtf8(path).split(u'/')) {
        // toObject() gives an empty object for any other kind of value, so a path that leads
        // through a text or a number also ends as undefined and is reported here.
        value = value.toObject().value(key);
        if (value.isUndefined())
            qFatal("expected.json has no %s", path);
    }
    return value;
}

QList<int> numbersAt(const char* path, qsizetype count)
{
    const QJsonArray array = valueAt(path).toArray();
    QList<int> numbers;
    for (const QJsonValue& number : array) {
        if (number.isDouble())
            numbers.append(number.toInt());
    }
    // Both sizes are needed because entries that are not numbers were skipped: [1, "x", 3] with a
    // count of 2 yields two numbers, and only the array's size of 3 gives it away. A value that is
    // no array counts as empty.
    if (numbers.size() != count || array.size() != count)
        qFatal("expected.json: %s is not a list of %d numbers", path, int(count));
    return numbers;
}

} // namespace

QRgb colourAt(const char* name)
{
    const QByteArray path = QByteArray("colours/") + name;
    const QString value = QString::fromUtf8(textAt(path.constData()));
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!rgb.match(value).hasMatch())
        qFatal("expected.json: %s is %s, not #RRGGBB", path.constData(), qPrintable(value));
    // The pattern has assured six hex digits after the '#', so the conversion cannot fail. The
    // alpha is set to opaque: "#102030" becomes 0xff102030.
    return 0xff000000u | value.mid(1).toUInt(nullptr, 16);
}

const char* textAt(const char* path)
{
    // Kept for as long as the program runs, as the constants that point into it are.
    static std::map<std::string, QByteArray> texts;
    // Only a path not seen before is looked up. A std::map does not move its entries when others
    // are added, and a filled entry is not changed again, so pointers handed out earlier stay
    // valid.
    const auto [entry, added] = texts.try_emplace(path);
    if (added) {
        const QJsonValue value = valueAt(path);
        if (!value.isString())
            qFatal("expected.json: %s is not a text", path);
        entry->second = value.toString().toUtf8();
    }
    return entry->second.constData();
}

QRect rectAt(const char* path)
{
    const QList<int> n = numbersAt(path, 4);
    return QRect(n[0], n[1], n[2], n[3]);
}

QPoint pointAt(const char* path)
{
    const QList<int> n = numbersAt(path, 2);
    return QPoint(n[0], n[1]);
}

Look lookAt(const char* state)
{
    const QByteArray path = QByteArray("states/") + state;
    const QJsonObject look = valueAt(path.constData()).toObject();
    const auto name = [&](const char* key) {
        const QJsonValue value = look.value(QLatin1String(key));
        if (!value.isString())
            qFatal("expected.json: %s/%s is not a name", path.constData(), key);
        return value.toString().toUtf8();
    };
    // Follows the name to its entry: if the state's "LbL" is "lightOn", text("texts", "LbL")
    // returns textAt("texts/lightOn").
    const auto text = [&](const char* group, const char* key) {
        return textAt((QByteArray(group) + '/' + name(key)).constData());
    };
    const auto colour = [&](const char* key) { return colourAt(name(key).constData()); };
    return {colour("window"),
            colour("panels"),
            colour("text"),
            colour("lamp"),
            text("texts", "LbL"),
            text("texts", "LbTz"),
            text("pictures", "picture")};
}

bool near(QRgb actual, QRgb wanted, int tolerance)
{
    // Alpha is left out of the comparison, and a difference of exactly the tolerance still passes.
    return std::abs(qRed(actual) - qRed(wanted)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(wanted)) <= tolerance;
}

QString hex(QRgb colour)
{
    return QColor(colour).name();
}

QString openError(const QString& name)
{
    return QString::fromUtf8(text::openError).arg(name);
}

QString jpegError()
{
    return QString::fromUtf8(text::jpegError);
}

QString unknownExtension()
{
    return QString::fromUtf8(text::unknownExtension);
}

QString errorBox(const QString& firstLine)
{
    return QString::fromUtf8(text::errorBox).arg(firstLine);
}

} // namespace expected
