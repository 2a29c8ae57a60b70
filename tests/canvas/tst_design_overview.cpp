// Reading a design at a glance: modules arranged by their imports, titles over a
// zoomed-out canvas, pictures of the design, the overview pane and the relation lines.
#include "ScriptedDialogs.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasTitles.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignPicture.h"
#include "canvas/DesignScene.h"
#include "canvas/FarView.h"
#include "canvas/ItemPainter.h"
#include "canvas/OverviewPane.h"
#include "canvas/RelationLines.h"
#include "canvas/SceneArrangement.h"
#include "codegen/ModuleArrangement.h"
#include "codegen/ModuleImports.h"
#include "settings/Settings.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// The build passes in the binary directory, so the tests run the command line tool as a separate
// process and see only its exit code, its error text and the files it writes.
const QString CLI = QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli");
const QString PACKAGE = QStringLiteral("/usr/lib/python3.11/xml/etree");

// Runs the tool with a limit of two minutes and hands back its exit code. A crash becomes -1, so
// it cannot be mistaken for the 1 that a refused request returns. The error text replaces whatever
// the caller's string held before.
int run(const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start(CLI, args);
    p.waitForFinished(120000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A design that restores with even one error counts as not loaded, so the tests never go on with
// half a design.
bool load(const QString& path, DesignScene& scene) {
    ProjectFile::ReadResult read = ProjectFile::read(path);
    if (read.status != ProjectFile::ReadResult::Status::Ok)
        return false;
    return ProjectLoader::restore(read.data, scene).errors.isEmpty();
}

// The item's own rectangle leaves out its children, and the children's rectangle is in the item's
// coordinates. It is therefore mapped to the scene before the two are joined.
QRectF tree_area(const BaseItem* root) {
    return root->sceneBoundingRect() | root->mapRectToScene(root->childrenBoundingRect());
}

// No two module trees overlap, and a module stands right of or below what it imports
// (its whole area after the imported one's left edge and top). The imports checked.
int check_arranged(const DesignScene& scene) {
    // The result is the number of imports checked, or a negative code: -1 when two trees overlap,
    // -2 when a module stands on the wrong side of one it imports. The titles are collected in the
    // order of the roots, so an index into one list fits the other.
    const QList<BaseItem*> roots = scene.root_items();
    QStringList titles;
    for (const BaseItem* r : roots)
        titles << r->title;
    int edges = 0;
    for (const BaseItem* a : roots) {
        for (const BaseItem* b : roots)
            if (a != b && tree_area(a).intersects(tree_area(b)))
                return -1;
        // Only titles from the given list come back, which is what makes the index lookup below
        // valid. Imports of modules outside the design drop out here and are not counted.
        for (const QString& t : ModuleImports::imported_titles(ModuleImports::statements(a->code), titles)) {
            const BaseItem* imported = roots[titles.indexOf(t)];
            // A module cannot stand right of or below itself, so an import of its own title is
            // passed over.
            if (imported == a)
                continue;
            // Right means past the full row width of the imported module. Below counts only in the
            // same column, with exactly equal x, so a module further down but shifted to the left
            // still fails.
            const bool right = a->pos().x() > imported->pos().x() + BaseItem::ROW_WIDTH;
            const bool below = a->pos().x() == imported->pos().x() && a->pos().y() > imported->pos().y();
            if (!right && !below)
                return -2;
            ++edges;
        }
    }
    return edges;
}

// Adds a top-level module to the scene, which then owns it. The id is set before module_id,
// because a module is its own module and copies that id.
BaseItem* add_module(DesignScene& scene, const QString& title, const QString& code, QPointF at = {}) {
    auto* m = new BaseItem("Module", nullptr, title);
    m->set_item_id(scene.new_unique_id());
    m->module_id = m->item_id();
    m->code = code;
    m->setPos(at);
    scene.addItem(m);
    return m;
}

// Hangs a new item under its parent without adding it to the scene directly. The module id is
// handed down from the parent, so at any depth it names the module at the top.
BaseItem* add_child(DesignScene& scene, BaseItem* parent, const QString& kind, const QString& title,
                    const QString& code = QString()) {
    auto* item = new BaseItem(kind, parent, title);
    item->set_item_id(scene.new_unique_id());
    item->module_id = parent->module_id;
    item->code = code;
    parent->add_child(item);
    return item;
}
} // namespace

using Modules = std::vector<ModuleArrangement::Module>;
// QTest keeps its data columns in variants, so the vector type has to be registered before it can
// be a column. The macro has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Modules)

class TestDesignOverview : public QObject {
    Q_OBJECT
private slots:
    // In test mode the standard paths lead to separate test folders, so settings stored there do
    // not touch those of the user running the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void importedPackageIsArrangedAndDrawnWithItsTitles();
    void importStatementsAreReadByTokens_data();
    void importStatementsAreReadByTokens();
    void layersFollowImports_data();
    void layersFollowImports();
    void titlesNeverOverlapAndModulesComeFirst();
    void titlesShowOnlyWhereItemsLoseTheirOwn();
    void farViewDrawsTheTreesAndHandsThemBack();
    void pictureRefusesWhatItCannotWrite();
    void overviewMovesTheCanvasAndFollowsTheTheme();
    void relationLinesJoinBasesAndImports();
};

void TestDesignOverview::importedPackageIsArrangedAndDrawnWithItsTitles() {
    if (!QFile::exists(PACKAGE + "/ElementTree.py"))
        QSKIP("needs Python's standard library in /usr/lib/python3.11");
    QTemporaryDir dir;
    const QString design = dir.filePath("etree.oop");
    QString err;
    QCOMPARE(run({"import", PACKAGE, "-o", design}, &err), 0);
    DesignScene scene;
    QVERIFY(load(design, scene));
    QCOMPARE(scene.root_items().size(), 5);
    // the import placed the modules this way already
    const int edges = check_arranged(scene);
    // At least two imports have to be checked, since zero would prove nothing about the order. The
    // negative codes for an overlap or a wrong side fail here as well.
    QVERIFY2(edges >= 2, qPrintable(QString::number(edges)));
    // all piled up in one place, then arranged
    for (BaseItem* root : scene.root_items())
        root->setPos(0, 0);
    QVERIFY(SceneArrangement::arrange_modules(scene) > 0);
    // The same number of imports must hold as before the modules were piled up, so the arrangement
    // does not depend on where they started.
    QCOMPARE(check_arranged(scene), edges);
    QCOMPARE(SceneArrangement::arrange_modules(scene), 0); // arranged already: nothing moves

    const QString svg = dir.filePath("etree.svg");
    QCOMPARE(run({"picture", design, "-o", svg}, &err), 0);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList texts;
    // Reading the text moves the reader past the closing tag. A text element with other elements
    // inside would raise a reader error, which the check after the loop reports.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
            texts << xml.readElementText().trimmed();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // a package module's folder stands before its title on the same line
    for (const BaseItem* root : scene.root_items())
        QVERIFY2(texts.contains(root->title) || texts.contains(root->package_path + '/' + root->title),
                 qPrintable(root->title));

    // one module alone, as PNG
    const QString png = dir.filePath("tree.png");
    QCOMPARE(run({"picture", design, "-o", png, "--module", "ElementPath"}, &err), 0);
    const QImage image(png);
    QVERIFY(!image.isNull());
    // The picture of one module has to be lower than the area of the whole design, which shows
    // that the other trees were left out.
    QVERIFY(image.height() < DesignPicture::design_area(scene).height());
    // An unknown module title has to end in exit code 1 with a message, even though a picture from
    // the run before already exists under that name.
    QCOMPARE(run({"picture", design, "-o", png, "--module", "nothing_here"}, &err), 1);
    QVERIFY(err.contains("No module titled \"nothing_here\""));
}

void TestDesignOverview::importStatementsAreReadByTokens_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("imported");
    const QStringList titles{"scanner", "decoder", "encoder", "tool"};
    // Of a dotted name the last part counts, so json.decoder gives decoder. The alias d is
    // ignored, and the name after the comma is read as an import of its own.
    QTest::newRow("dotted, aliased, several") << "import json.decoder as d, tool\n"
                                              << QStringList{"decoder", "tool"};
    // The leading dot is dropped, and the statement runs on to the closing bracket on the next
    // line. JSONEncoder and other match no title and so add nothing.
    QTest::newRow("relative from") << "from .encoder import (JSONEncoder,\n    other)\n"
                                   << QStringList{"encoder"};
    // Here json is no title of the design but scanner is, so the names after "import" have to be
    // looked up too.
    QTest::newRow("module named by a package import") << "from json import scanner\n"
                                                      << QStringList{"scanner"};
    QTest::newRow("under try") << "try:\n    from . import decoder\nexcept ImportError:\n    pass\n"
                               << QStringList{"decoder"};
    // A line inside a string looks just like an import but must not count. This is why the code is
    // split into tokens rather than searched line by line.
    QTest::newRow("inside a docstring") << "\"\"\"Use it so:\nimport tool\n\"\"\"\nx = 1\n" << QStringList{};
    QTest::newRow("commented out") << "# import tool\nx = 'import scanner'\n" << QStringList{};
    QTest::newRow("continued line") << "from json.scanner \\\n    import make_scanner\n"
                                    << QStringList{"scanner"};
}

void TestDesignOverview::importStatementsAreReadByTokens() {
    QFETCH(QString, code);
    QFETCH(QStringList, imported);
    const QStringList titles{"scanner", "decoder", "encoder", "tool"};
    QCOMPARE(ModuleImports::imported_titles(ModuleImports::statements(code), titles), imported);
}

void TestDesignOverview::layersFollowImports_data() {
    QTest::addColumn<Modules>("modules");
    QTest::addColumn<QList<int>>("layers");
    // The modules made here are all 200 by 100, so the rows differ only in titles and imports.
    auto m = [](const QString& title, const QStringList& imports) {
        return ModuleArrangement::Module{title, imports, QSizeF(200, 100)};
    };
    // A layer is one more than the highest layer among the imports: util imports nothing and gets
    // 0, core gets 1 and app gets 2.
    QTest::newRow("chain") << Modules{m("app", {"core"}), m("core", {"util"}), m("util", {})}
                           << QList<int>{2, 1, 0};
    // Both a and b import each other. As a comes first in the design, its import of b holds and
    // the one back from b is dropped. That gives b layer 0, a layer 1, and c, which imports a,
    // layer 2.
    QTest::newRow("cycle broken in design order")
        << Modules{m("a", {"b"}), m("b", {"a"}), m("c", {"a"})} << QList<int>{1, 0, 2};
    QTest::newRow("unknown and own imports ignored")
        << Modules{m("a", {"a", "os", "b"}), m("b", {})} << QList<int>{1, 0};
    // The second x imports y and lands on layer 1, but z is measured against the first x on layer
    // 0 and gets 1. Measured against the second x, it would get 2.
    QTest::newRow("same title: the first stands for it")
        << Modules{m("x", {}), m("x", {"y"}), m("y", {}), m("z", {"x"})} << QList<int>{0, 1, 0, 1};
}

void TestDesignOverview::layersFollowImports() {
    QFETCH(Modules, modules);
    QFETCH(QList<int>, layers);
    const std::vector<int> got = ModuleArrangement::layers(modules);
    QCOMPARE(QList<int>(got.begin(), got.end()), layers);
    // a module's column is right of every module of a lower layer; no two overlap
    const std::vector<QPointF> at = ModuleArrangement::arrange(modules, {});
    // Each pair is looked at in both orders, because the comparison of layers only acts when the
    // first module is on the higher one. Positions and layers share the index of the module they
    // belong to.
    for (size_t i = 0; i < modules.size(); ++i)
        for (size_t j = 0; j < modules.size(); ++j) {
            if (i == j)
                continue;
            const QRectF a(at[i], modules[i].size), b(at[j], modules[j].size);
            QVERIFY(!a.intersects(b));
            if (got[i] > got[j])
                QVERIFY(a.left() >= b.right());
        }
}

void TestDesignOverview::titlesNeverOverlapAndModulesComeFirst() {
    // forty modules in rows, closer than their titles are wide at this zoom
    QList<CanvasTitles::Candidate> candidates;
    // Ten columns 600 apart and four rows 400 apart: number 23 stands at 1800, 800. At a scale of
    // 0.15 the columns are only 90 pixels apart on the screen.
    for (int i = 0; i < 40; ++i)
        candidates.append({QPointF((i % 10) * 600.0, (i / 10) * 400.0), QString("module_number_%1").arg(i),
                           Qt::red, Qt::white, true, qreal(100 + i)});
    // Shape lies 25 right of and 47 below the first module, about 4 and 7 pixels on the screen, so
    // the two titles collide. Lonely stands far beyond the last column at 5400.
    candidates.append({QPointF(25, 47), "Shape", Qt::blue, Qt::white, false, 42});
    candidates.append({QPointF(9000, 47), "Lonely", Qt::blue, Qt::white, false, 42});
    const qreal scale = 0.15;
    const QList<CanvasTitles::Label> labels = CanvasTitles::lay_out(candidates, scale);
    QVERIFY(labels.size() > 10);
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].rect.intersects(labels[j].rect),
                     qPrintable(labels[i].text + " / " + labels[j].text));
    // readable: the text's own height on screen, whatever the zoom
    QVERIFY(labels[0].rect.height() * scale >= CanvasTitles::MODULE_PIXELS);
    // a class with room keeps its title; one under a module title goes
    // every module keeps a title (moved a line up or down its edge where the next one is in the way)
    QCOMPARE(std::count_if(labels.begin(), labels.end(), [](const auto& l) { return l.module; }), 40);
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const auto& l) { return l.text == "Lonely"; }));
    QVERIFY(std::none_of(labels.begin(), labels.end(), [](const auto& l) { return l.text == "Shape"; }));
}

void TestDesignOverview::titlesShowOnlyWhereItemsLoseTheirOwn() {
    DesignScene scene;
    BaseItem* module = add_module(scene, "geometry_with_a_long_title", QString());
    add_child(scene, module, "Class", "Shape");
    // ink right of the module's box: only a title written over the canvas reaches there
    auto ink_beside = [&](qreal scale) {
        // The area begins 100 units left of and above the module, which stands at the scene's
        // origin. The same 100 is added again when the right edge of the box is worked out in
        // pixels. At a scale of 0.05 the image is 100 by 20 pixels.
        const QRectF area(-100, -100, 2000, 400);
        QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        scene.render(&p, QRectF(QPointF(), image.size()), area);
        p.end();
        int ink = 0;
        const int right_of_box = int((100 + BaseItem::ROW_WIDTH + 20) * scale);
        for (int y = 0; y < image.height(); ++y)
            for (int x = right_of_box; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Strong red with little green picks out the title. The white ground has full
                // green and is not counted.
                ink += c.red() > 150 && c.green() < 120 ? 1 : 0; // the module's red
            }
        return ink;
    };
    QVERIFY(ink_beside(0.05) > 0);
    // At full size the item writes its title inside its own box, so nothing may be drawn beside
    // it.
    QCOMPARE(ink_beside(1.0), 0);
}

// Far out, Qt is spared walking every item: the scene draws the boxes, and the items
// draw themselves again once the canvas zooms back in.
void TestDesignOverview::farViewDrawsTheTreesAndHandsThemBack() {
    CanvasView view([](const QString&) {});
    view.resize(600, 400);
    BaseItem* module = add_module(*view.design_scene(), "geometry", QString());
    BaseItem* cls = add_child(*view.design_scene(), module, "Class", "Shape");
    BaseItem* method = nullptr;
    for (int i = 0; i < 6; ++i) // the last one well below the titles written over the boxes
        method = add_child(*view.design_scene(), cls, "Method", QString("m%1").arg(i));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Paints the view into an image and reads one pixel of the item's box. The scene point is
    // mapped through the view's current transform on each call, so the same helper serves both
    // zooms.
    auto colour_at = [&](const BaseItem* item) {
        const QImage frame = view.grab().toImage();
        // the middle of the box's lower right part, clear of badge and titles
        const QPoint p = view.mapFromScene(item->scenePos() + QPointF(190, 38));
        return frame.pixelColor(p);
    };
    view.setTransform(QTransform::fromScale(0.1, 0.1));
    view.centerOn(module);
    const QColor far_method = colour_at(method);
    // The far view is checked only after the frame has been grabbed, so the canvas has been
    // painted at the new zoom by then.
    QVERIFY(FarView::is_set(*view.design_scene()));
    // Opacity passes down from a parent to its children, so setting the root to zero hides the
    // whole tree while the scene draws the boxes. If it were not put back to one, the tree would
    // stay invisible after zooming in.
    QCOMPARE(module->opacity(), 0.0);
    QCOMPARE(far_method.name(), ItemPainter::base_style(*method).first.name());
    view.setTransform(QTransform());
    view.centerOn(method);
    const QColor near_method = colour_at(method);
    QVERIFY(!FarView::is_set(*view.design_scene()));
    QCOMPARE(module->opacity(), 1.0);
    QCOMPARE(near_method.name(), ItemPainter::base_style(*method).first.name());
}

void TestDesignOverview::pictureRefusesWhatItCannotWrite() {
    DesignScene scene;
    QTemporaryDir dir;
    // The writer reports problems as text, and an empty text means success. An empty design is
    // refused before any file is written.
    QCOMPARE(DesignPicture::write(scene, DesignPicture::design_area(scene), dir.filePath("a.svg")),
             QString("Nothing to draw: the design holds no module."));
    add_module(scene, "geometry", QString());
    // The area is worked out again, because the one used above belonged to the empty design.
    const QRectF area = DesignPicture::design_area(scene);
    QVERIFY(DesignPicture::write(scene, area, dir.filePath("a.pdf")).contains("written as .svg or .png"));
    // a folder that cannot be written leaves no file, and the error says why
    const QString locked = dir.filePath("locked");
    QVERIFY(QDir().mkdir(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const QString problem = DesignPicture::write(scene, area, locked + "/a.png");
    // The write permission comes back before the checks, since a failed check leaves the test at
    // once and the temporary folder still has to be cleaned up.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root writes anywhere
        QVERIFY(problem.startsWith("Could not write"));
        QVERIFY(!QFile::exists(locked + "/a.png"));
    }
    QCOMPARE(DesignPicture::write(scene, area, dir.filePath("a.png")), QString());
    QVERIFY(!QImage(dir.filePath("a.png")).isNull());
}

void TestDesignOverview::overviewMovesTheCanvasAndFollowsTheTheme() {
    Settings& settings = get_settings();
    const QVariant theme = settings.get("theme");
    CanvasView view([](const QString&) {});
    view.resize(900, 600);
    // The modules run along a diagonal in steps of 1500 by 900, which puts the last one at 7500,
    // 4500. The click below aims at a point just inside its corner.
    for (int i = 0; i < 6; ++i)
        add_module(*view.design_scene(), QString("m%1").arg(i), QString(), QPointF(i * 1500.0, i * 900.0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    OverviewPane* pane = OverviewPane::of(&view);
    QCOMPARE(OverviewPane::of(&view), pane);
    QVERIFY(!pane->isVisible()); // off until the View menu turns it on
    pane->show();
    QVERIFY(view.viewport()->geometry().contains(pane->geometry()));
    // a click on the map's far corner brings that part of the design into view
    const QPointF target(7500 + 100, 4500 + 21);
    QTest::mouseClick(pane, Qt::LeftButton, {}, pane->to_pane(target).toPoint());
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    // The difference between the two mapped points is the number of pane pixels per scene unit.
    // Two divided by it is two pane pixels in scene units, and 50 units are added. At 0.025 pixels
    // per unit the limit is 80 + 50 = 130.
    QVERIFY2(QLineF(centre, target).length() <
                 2 / (pane->to_pane(QPointF(1, 0)).x() - pane->to_pane({}).x()) + 50,
             qPrintable(QString("%1,%2").arg(centre.x()).arg(centre.y())));
    // the map takes the theme's background
    auto corner = [&] { return pane->grab().toImage().pixelColor(3, 3); };
    settings.set("theme", "light");
    pane->refresh();
    const QColor light = corner();
    settings.set("theme", "dark");
    // This time the pane only gets a repaint and no refresh, so it has to read the theme while
    // painting and must not keep the light colour.
    pane->update();
    const QColor dark = corner();
    QVERIFY(light.lightness() > 200);
    QVERIFY(dark.lightness() < 80);
    settings.set("theme", theme.isValid() ? theme : QVariant("light"));
}

void TestDesignOverview::relationLinesJoinBasesAndImports() {
    DesignScene scene;
    BaseItem* shapes = add_module(scene, "shapes", QString());
    BaseItem* base = add_child(scene, shapes, "Class", "Shape", "class Shape:\n    pass\n");
    BaseItem* app = add_module(scene, "app", "from shapes import Shape\n", QPointF(600, 0));
    // The base is written with its module in front and still has to find the Shape item. The base
    // of Other matches no item in the design and gets no line, which leaves one line of each kind.
    add_child(scene, app, "Class", "Square", "class Square(shapes.Shape):\n    pass\n");
    add_child(scene, app, "Class", "Other", "class Other(Unknown):\n    pass\n");
    QCOMPARE(RelationLines::shown_in(scene), 0); // off by default
    // The lines are worked out for the kinds asked for, even though the scene shows none at this
    // moment.
    const auto lines = RelationLines::lines_of(scene, RelationLines::Inheritance | RelationLines::Imports);
    QCOMPARE(lines.size(), 2);
    int kinds = 0;
    for (const RelationLines::Line& l : lines) {
        kinds |= l.kind;
        // from the box of the one that derives or imports to the box of its base or import
        const QRectF to =
            l.kind == RelationLines::Imports ? shapes->sceneBoundingRect() : base->sceneBoundingRect();
        // The line ends at the edge of the target's box, so the box is widened by one unit on each
        // side before the end point is looked for.
        QVERIFY(to.adjusted(-1, -1, 1, 1).contains(l.line.p2()));
    }
    // Collecting the kinds as bits shows that both occur. With two lines in total, that means
    // exactly one of each.
    QCOMPARE(kinds, RelationLines::Inheritance | RelationLines::Imports);
    RelationLines::show_in(scene, RelationLines::Imports);
    QCOMPARE(RelationLines::shown_in(scene), int(RelationLines::Imports));
    RelationLines::show_in(scene, 0);
    QCOMPARE(RelationLines::shown_in(scene), 0);
}

QTEST_MAIN(TestDesignOverview)
#include "tst_design_overview.moc"
