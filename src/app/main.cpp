#include "app/MainWindow.h"
#include "core/MonospaceFont.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QTimer>

#include <iostream>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvin");
    QApplication::setDesktopFileName("quorvin");
    QApplication::setFont(MonospaceFont::make("Consolas", 10));

    const QStringList args = QApplication::arguments();
    const QString file = args.size() > 1 ? args.at(1) : QString();
    if (file.endsWith(".oop"))
        std::cout << "[Main] Opening OOP file: " << file.toStdString() << std::endl;

    MainWindow window;
    if (!file.isEmpty())
        QTimer::singleShot(100, &window, [&window, file] { window.load_data(file); });
    // a comfortable first size: most of the screen, centred
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.resize(area.width() * 4 / 5, area.height() * 4 / 5);
        window.move(area.center() - window.rect().center());
    }
    window.show();
    return QApplication::exec();
}
