/*
 * Turns a project file into a picture: the arguments are parsed, the project is loaded into a
 * scene, the requested titles are checked against its root items, and DesignPicture writes the
 * output. Messages go to `err`; on success the absolute path of the picture goes to `out`.
 */
#include "PictureCommand.h"

#include "CliProject.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignPicture.h"
#include "canvas/DesignScene.h"

#include <QFileInfo>
#include <QTextStream>

const char* const PICTURE_HELP =
    "usage: quorvin-cli picture DESIGN.oop -o FILE.svg|FILE.png [--module TITLE]...\n"
    "\n"
    "Draws the whole design as the canvas shows it, into an SVG picture (titles as text) or\n"
    "a PNG picture, chosen by the extension. With --module, only the named modules are\n"
    "drawn. The project file is not changed.\n";

int picture_command(const QStringList& args, QTextStream& out, QTextStream& err) {
    enum { Ok = 0, Reported = 1, Usage = 2 };
    if (args.contains("--help") || args.contains("-h"))
        return out << PICTURE_HELP, out.flush(), Ok;
    QString project, output;
    QStringList modules;
    for (int i = 0; i < args.size(); ++i) {
        // An option standing last without its value matches no branch and ends in the usage text,
        // as does a second project path.
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--module" && i + 1 < args.size())
            modules << args[++i];
        else if (!args[i].startsWith("-") && project.isEmpty())
            project = args[i];
        else
            return err << PICTURE_HELP, err.flush(), Usage;
    }
    if (project.isEmpty() || output.isEmpty())
        return err << PICTURE_HELP, err.flush(), Usage;
    DesignScene scene;
    if (!load_project(project, scene, err))
        return Reported;
    QStringList titles;
    for (const BaseItem* root : scene.root_items())
        titles << root->title;
    // Checked before the write, so one unknown title stops the command with no picture written.
    // The titles compared are those of the root items, whatever their kind.
    for (const QString& m : modules)
        if (!titles.contains(m)) {
            err << "No module titled \"" << m << "\"\n";
            return Reported;
        }
    const QString problem =
        DesignPicture::write(scene, DesignPicture::design_area(scene, modules), output, modules);
    if (!problem.isEmpty()) {
        err << problem << "\n";
        return Reported;
    }
    out << QFileInfo(output).absoluteFilePath() << "\n";
    return Ok;
}
