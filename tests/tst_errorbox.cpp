// The error box: its text with the period rule, its title and buttons, and what each way of
// answering it means.
#include "errorbox.h"

#include "errorboxanswerer.h"
#include "expected.h"
#include "surroundings.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <optional>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

using fixture::Answer;
Q_DECLARE_METATYPE(Answer)

class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void box();
    void answer_data();
    void answer();
};

void TestErrorBox::text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("firstLine");

    QTest::newRow("open failure") << "Unable to open file \"Bilder/See_gelb.jpg\""
                                  << "Unable to open file \"Bilder/See_gelb.jpg\".";
    QTest::newRow("decoder failure") << "JPEG error"
                                     << "JPEG error.";
    QTest::newRow("already a period") << "Fertig."
                                      << "Fertig.";
    QTest::newRow("ends in a quote") << "Name \"x.jpg\""
                                     << "Name \"x.jpg\".";
    QTest::newRow("ends in another mark") << "Was?"
                                          << "Was?.";
    QTest::newRow("two periods stay two") << "Ende.."
                                          << "Ende..";
    QTest::newRow("empty message") << ""
                                   << "";
}

void TestErrorBox::text()
{
    QFETCH(QString, message);
    QFETCH(QString, firstLine);
    QCOMPARE(licht::errorBoxText(message).split('\n'), expected::errorBox(firstLine).split('\n'));
}

namespace {
// Shows the box with the user's answer to come, after `inspect` has looked at it; returns
// whether the program goes on.
bool showAndAnswer(Answer answer, const std::function<void(QMessageBox*)>& inspect = {})
{
    fixture::ErrorBoxAnswerer answerer({answer});
    answerer.setThen(std::nullopt);
    answerer.whileOpen = inspect;
    const bool ok = licht::showErrorBox(QStringLiteral("JPEG error"));
    if (answerer.answered() != 1)
        qWarning("the error box never showed");
    return ok;
}
} // namespace

void TestErrorBox::box()
{
    showAndAnswer(Answer::Enter, [](QMessageBox* box) {
        // The test program's own file name stands in for the program's.
        QCOMPARE(box->windowTitle(), QStringLiteral("tst_errorbox"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->text(), licht::errorBoxText(QStringLiteral("JPEG error")));
        QCOMPARE(box->buttons().size(), 2);
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("&OK"));
        QVERIFY(box->escapeButton());
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("Cancel"));
    });
}

void TestErrorBox::answer_data()
{
    QTest::addColumn<Answer>("how");
    QTest::addColumn<bool>("goesOn");

    QTest::newRow("Enter") << Answer::Enter << true;
    QTest::newRow("click OK") << Answer::Ok << true;
    QTest::newRow("Alt+O") << Answer::AltO << true;
    QTest::newRow("Escape") << Answer::Escape << false;
    QTest::newRow("click Cancel") << Answer::Cancel << false;
    QTest::newRow("close button") << Answer::Close << false;
}

void TestErrorBox::answer()
{
    QFETCH(Answer, how);
    QFETCH(bool, goesOn);
    QCOMPARE(showAndAnswer(how), goesOn);
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
