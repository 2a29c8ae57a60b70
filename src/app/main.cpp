#include "app/MainWindow.h"
#include "app/OpenProfile.h"
#include "app/ProjectPrefetch.h"
#include "core/MonospaceFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QScreen>
#include <QTimer>

#include <cstring>
#include <iostream>

namespace {
// The file a start opens: `quorvin FILE` or `quorvin --profile-open FILE` (read from the
// raw arguments, before Qt takes its own options out of them).
QString file_to_open(int argc, char* argv[]) {
    const int at = argc == 2 ? 1 : argc == 3 && std::strcmp(argv[1], "--profile-open") == 0 ? 2 : 0;
    if (at == 0 || argv[at][0] == '-')
        return {};
    return QString::fromLocal8Bit(argv[at]);
}
} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer since_start;
    since_start.start();
    // read while Qt starts and the window is built
    ProjectPrefetch::start(file_to_open(argc, argv));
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
