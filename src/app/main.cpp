#include "app/MainWindow.h"
#include "app/OpenProfile.h"
#include "core/MonospaceFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QScreen>
#include <QTimer>

#include <iostream>

int main(int argc, char* argv[]) {
    QElapsedTimer since_start;
    since_start.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvin");
    QApplication::setDesktopFileName("quorvin");
    QApplication::setFont(MonospaceFont::make("Consolas", 10));

    const QStringList args = QApplication::arguments();
    const bool profile = args.size() == 3 && args.at(1) == "--profile-open";
    const QString file = profile ? QString() : args.size() > 1 ? args.at(1) : QString();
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
    if (profile)
        return OpenProfile(window, args.at(2), since_start).exec();
    return QApplication::exec();
}
