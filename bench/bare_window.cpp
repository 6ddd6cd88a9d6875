// The floor for the start-up figure: an empty QMainWindow of the console's
// size, built like the console, shown and left running.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setFixedSize(700, 404);
    window.show();
    return app.exec();
}
