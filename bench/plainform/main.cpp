#include "ui_tflicht.h"

#include <QApplication>
#include <QWidget>

// Licht's window as its form alone makes it: the same form (src/window/tflicht.ui) built by
// uic, with stock widgets in place of Licht's own controls, at Licht's place on the screen;
// no icon, no handlers, no colours. Licht's start-up is held against it: what Licht does
// beyond it is its own controls, its placement and its icon.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    Ui::TFLicht form;
    form.setupUi(&window);
    window.move(1018, 128);
    form.BtAn->setFocus();
    window.show();
    return app.exec();
}
