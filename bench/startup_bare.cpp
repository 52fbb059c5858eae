// The yardstick for start-up: the least a Qt 6 program does to put a frameless
// window of the wheel's size with one line of text on the screen.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label("Omnel Quillet");
    label.setWindowFlags(Qt::FramelessWindowHint);
    label.setFixedSize(491, 507);
    label.show();
    return app.exec();
}
