// The error box: its text with the period rule, its title and buttons, and what each way of
// answering it means.
#include "app/errorbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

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
    QCOMPARE(licht::errorBoxText(message).split('\n'),
             QStringList({firstLine, QString(), "Press OK to ignore and risk data corruption.",
                          "Press Cancel to kill the program."}));
}

namespace {
// Runs `inspect` on the error box as soon as it is up, while showErrorBox() waits for it.
bool withBox(const std::function<void(QMessageBox*)>& inspect)
{
    bool seen = false;
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Keys go to the active window: wait for the box to become it, within reason.
        if (!box || !box->isVisible() || seen || (!box->isActiveWindow() && ++polls < 400))
            return;
        seen = true;
        inspect(box);
    });
    poll.start(5);
    const bool ok = licht::showErrorBox(QStringLiteral("JPEG error"));
    if (!seen)
        qWarning("the error box never showed");
    return ok;
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}
} // namespace

void TestErrorBox::box()
{
    withBox([](QMessageBox* box) {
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
        QTest::keyClick(box, Qt::Key_Return);
    });
}

void TestErrorBox::answer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("goesOn");

    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("click OK") << "ok" << true;
    QTest::newRow("Alt+O") << "alt+o" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("click Cancel") << "cancel" << false;
    QTest::newRow("close button") << "close" << false;
}

void TestErrorBox::answer()
{
    QFETCH(QString, how);
    QFETCH(bool, goesOn);

    const bool ok = withBox([how](QMessageBox* box) {
        if (how == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("alt+o"))
            QTest::keyClick(box, Qt::Key_O, Qt::AltModifier);
        else if (how == QLatin1String("ok"))
            QTest::mouseClick(buttonNamed(box, QStringLiteral("&OK")), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(buttonNamed(box, QStringLiteral("Cancel")), Qt::LeftButton);
        else
            box->close();
    });
    QCOMPARE(ok, goesOn);
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
