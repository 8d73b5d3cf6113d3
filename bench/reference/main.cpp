#include <QApplication>
#include <QPushButton>
#include <QWidget>

// The least a Qt Widgets program of Licht's shape does: one top-level window of the same
// size, place and title with one push button. Licht's start-up time, memory and idle
// behaviour are measured against this program, built with the same flags.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Licht"));
    window.setGeometry(1018, 128, 313, 409);
    QPushButton button(QStringLiteral("Einschalten"), &window);
    button.setGeometry(48, 128, 75, 25);
    window.show();
    return app.exec();
}
