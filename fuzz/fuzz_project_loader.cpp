// Feeds arbitrary bytes to the project-file reader and, when they parse, to what the
// command line runs on a design (the check, and the module texts a merge would write)
// and to the loader that restores them into a scene.
#include "app/DesignTree.h"
#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "app/ProjectWriter.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "codegen/Merge.h"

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
    for (const CodeNode& root : DesignTree(read.data).code_nodes(DesignTree::Fields::Merge))
        if (ItemKinds::is_root(root.item_type()))
            for (const bool doc : {true, false})
                Merge::module_text(root, doc);
    DesignScene scene;
    ProjectLoader::restore(read.data, scene);
    scene.project_dict = read.data.shell;
    ProjectWriter::text(scene);
    return 0;
}
