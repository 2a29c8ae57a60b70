#include "app/MainWindow.h"

#include <QApplication>
#include <QFont>
#include <QTimer>

#include <iostream>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvin");
    QApplication::setFont(QFont("Consolas", 10));

    const QStringList args = QApplication::arguments();
    const QString file = args.size() > 1 ? args.at(1) : QString();
    if (file.endsWith(".oop"))
        std::cout << "[Main] Opening OOP file: " << file.toStdString() << std::endl;

    MainWindow window;
    if (!file.isEmpty())
        QTimer::singleShot(100, &window, [&window, file] { window.load_data(file); });
    window.show();
    return QApplication::exec();
}
