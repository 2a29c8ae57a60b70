/*
 * Resolves the program's own folders and its private temporary folder. app_folder() is the root
 * that the image, python and is_installed() functions build on: it returns the override while one
 * is set, else a folder that is searched for once and then kept. An override therefore takes
 * effect at once, even after a search.
 */
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {
QString& override_folder() {
    static QString folder;
    return folder;
}

bool has_assets(const QString& folder) {
    return QFileInfo(folder + "/assets/image").isDir();
}
} // namespace

namespace AppPaths {

void set_app_folder(const QString& folder) {
    override_folder() = folder;
}

QString app_folder() {
    if (!override_folder().isEmpty())
        return override_folder();
    // The search runs once, on the first call without an override, and needs the application
    // object to exist. For an executable in /usr/bin it tries /usr, /usr/bin, /usr/share/quorvin
    // and /, and the first with assets/image wins.
    static const QString found = [] {
        const QString exe_dir = QCoreApplication::applicationDirPath();
        const QStringList candidates = {QDir(exe_dir).absoluteFilePath(".."), exe_dir,
                                        QDir(exe_dir).absoluteFilePath("../share/quorvin"),
                                        QDir(exe_dir).absoluteFilePath("../..")};
        for (const QString& c : candidates)
            if (has_assets(c))
                return QDir::cleanPath(c);
        return QDir::cleanPath(QDir(exe_dir).absoluteFilePath(".."));
    }();
    return found;
}

bool is_installed() {
    const QDir folder(app_folder());
    return folder.dirName() == "quorvin" && QFileInfo(folder.absolutePath()).dir().dirName() == "share";
}

QString image_folder() {
    return app_folder() + "/assets/image";
}

QString image(const QString& file_name) {
    const QString path = image_folder() + "/" + file_name;
    return QFileInfo::exists(path) ? path : QString();
}

QString python_folder() {
    return app_folder() + "/python";
}

QString private_temp_folder() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
#ifdef Q_OS_WIN
    const QString own =
        QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath("quorvin");
#else
    const QString own = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                            .filePath(QString("quorvin-%1").arg(::getuid()));
#endif
    QDir().mkpath(own);
    // Set on each call that gets here, because mkpath() also accepts a folder that already exists.
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

} // namespace AppPaths
