// The application shell as a process: exit statuses, the error box as the user meets it,
// and start-up without a display.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
    void noDisplayIsOnePlainLine();

private:
    QTemporaryDir emptyDir_; // a working directory without pictures
};

void TestShell::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QStringList>("unexpectedLines");

    const QString failBox =
        QStringLiteral("box text: Layout kaputt.||Press OK to ignore and risk data corruption.|"
                       "Press Cancel to kill the program.");
    QTest::newRow("failed start, OK")
        << QStringList{"fail-enter"} << 217
        << QStringList{"box title: shell_probe", failBox, "box behind: none",
                       "FLicht after run: cleared"}
        << QStringList{"shown: yes"};
    QTest::newRow("failed start, Cancel") << QStringList{"fail-escape"} << 0 << QStringList{failBox}
                                          << QStringList{"FLicht after run: cleared", "shown: yes"};
    QTest::newRow("failed start, box closed")
        << QStringList{"fail-close"} << 0 << QStringList{failBox}
        << QStringList{"FLicht after run: cleared"};
    QTest::newRow("close box") << QStringList{"close"} << 0
                               << QStringList{"shown: yes", "FLicht after run: cleared"}
                               << QStringList{};
    QTest::newRow("Ende") << QStringList{"ende"} << 0
                          << QStringList{"shown: yes", "FLicht after run: cleared"}
                          << QStringList{};
    QTest::newRow("unknown arguments change nothing")
        << QStringList{"ende", "--frobnicate", "x", "-unknown"} << 0
        << QStringList{"shown: yes", "FLicht after run: cleared"} << QStringList{};
    const QString loadBox = QStringLiteral("box text: Unable to open file \"Bilder/See_gelb.jpg\"."
                                           "||Press OK to ignore and risk data corruption.|"
                                           "Press Cancel to kill the program.");
    QTest::newRow("load error, OK goes on")
        << QStringList{"load-error-enter"} << 0
        << QStringList{loadBox, "box behind: window", "went on: window #ffff00, flag on",
                       "FLicht after run: cleared"}
        << QStringList{};
    QTest::newRow("load error, Cancel ends at once")
        << QStringList{"load-error-escape"} << 0 << QStringList{loadBox}
        << QStringList{"went on: window #ffff00, flag on", "FLicht after run: cleared"};
    QTest::newRow("error while ending shows no box")
        << QStringList{"error-while-ending"} << 0
        << QStringList{"no box", "FLicht after run: cleared"}
        << QStringList{"box title: shell_probe"};
}

void TestShell::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, expectedLines);
    QFETCH(QStringList, unexpectedLines);

    QProcess probe;
    probe.setWorkingDirectory(emptyDir_.path());
    probe.start(QStringLiteral(SHELL_PROBE), arguments);
    QVERIFY2(probe.waitForFinished(60000), "the probe hung");
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');

    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), status);
    for (const QString& line : expectedLines)
        QVERIFY2(lines.contains(line),
                 qPrintable("missing: " + line + "\ngot:\n" + lines.join('\n')));
    for (const QString& line : unexpectedLines)
        QVERIFY2(!lines.contains(line), qPrintable("unexpected: " + line));
}

void TestShell::noDisplayIsOnePlainLine()
{
    QProcess licht;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    licht.setProcessEnvironment(env);
    licht.start(QStringLiteral(LICHT_PROGRAM), {});
    QVERIFY(licht.waitForFinished(60000));

    const QString errors = QString::fromUtf8(licht.readAllStandardError());
    QCOMPARE(licht.exitStatus(), QProcess::NormalExit);
    QVERIFY(licht.exitCode() != 0);
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.startsWith(QLatin1String("licht: no display available")), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
