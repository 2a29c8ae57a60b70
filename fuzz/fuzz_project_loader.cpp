// Feeds arbitrary bytes to the project-file reader and, when they parse, to the loader
// that restores them into a scene.
#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectWriter.h"
#include "canvas/DesignScene.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ProjectFile::ReadResult read = ProjectFile::parse(bytes);
    if (read.status != ProjectFile::ReadResult::Status::Ok)
        return 0;
    ProjectLoader::check(read.data);
    DesignScene scene;
    ProjectLoader::restore(read.data, scene);
    scene.project_dict = read.data.shell;
    ProjectWriter::text(scene);
    return 0;
}
