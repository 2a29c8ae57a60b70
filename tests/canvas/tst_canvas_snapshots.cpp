// Renders a design that shows every kind and look, at zoom 1 and zoomed out, so the
// canvas can be looked at. Pictures go to QUORVIN_SHOTS_DIR when set, else to a
// temporary folder; QUORVIN_ASSETS_DIR names an application folder with assets/image.
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"
#include "core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Nothing compares the pictures: the test passes once the window is exposed, one connection is
// recorded, the hover takes hold and the four files are saved. Whether the canvas looks right is
// left to whoever opens them.
class TestCanvasSnapshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void designWithEveryKindAndLook();

private:
    // QTemporaryDir deletes its folder when this object is destroyed, so pictures written there
    // are gone after the run.
    QTemporaryDir temp_;
    QString out_;
};

void TestCanvasSnapshots::initTestCase() {
    // Test mode sends the standard writable locations to separate test folders, so the run stays
    // out of the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    const QString assets = qEnvironmentVariable("QUORVIN_ASSETS_DIR");
    if (!assets.isEmpty())
        AppPaths::set_app_folder(assets);
    out_ = qEnvironmentVariable("QUORVIN_SHOTS_DIR");
    if (out_.isEmpty())
        out_ = temp_.path();
    // QImage::save does not create folders, so the target must exist before the first picture.
    // mkpath also creates missing parents and accepts a folder that is already there.
    QDir().mkpath(out_);
}

void TestCanvasSnapshots::designWithEveryKindAndLook() {
    QStringList status;
    CanvasView view([&](const QString& s) { status << s; });
    // The fixed size keeps the pictures comparable between runs, and gives centerOn and
    // zoom_to_fit a known area to work with.
    view.resize(1280, 1100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DesignScene* scene = view.design_scene();

    // Creates a top-level item through a pointer to one of the scene's argument-free add methods.
    // Title and position are set before finalize_placement, so that call finds the module where it
    // belongs.
    auto place = [&](BaseItem* (DesignScene::*op)(), const QString& title, QPointF at) {
        BaseItem* m = (scene->*op)();
        m->title = title;
        m->setPos(at);
        scene->finalize_placement();
        return m;
    };
    // The add methods take no parent argument, so the parent is handed over through the selection.
    // Clearing it first matters: an item left selected by an earlier call would otherwise be
    // selected beside the wanted parent.
    auto add = [&](BaseItem* parent, BaseItem* (DesignScene::*op)(), const QString& code) {
        scene->clearSelection();
        parent->setSelected(true);
        BaseItem* item = (scene->*op)();
        // An empty code text leaves the new item as the scene made it, which the entry point below
        // relies on. The null check lets an add method that returns no item pass through.
        if (item && !code.isEmpty())
            item->item_code_body(code);
        return item;
    };
    BaseItem* geo = place(&DesignScene::add_module, "geometry", QPointF(0, 0));
    add(geo, &DesignScene::add_entry_point, "");
    BaseItem* shape = add(geo, &DesignScene::add_class, "class Shape:\n    pass\n");
    BaseItem* area = add(shape, &DesignScene::add_instance_method, "def area(self):\n    return 0\n");
    add(shape, &DesignScene::add_static_method, "@staticmethod\ndef unit():\n    pass\n");
    add(shape, &DesignScene::add_class_method, "@classmethod\ndef from_points(cls, points):\n    pass\n");
    add(shape, &DesignScene::add_magic_method, "def __repr__(self):\n    return 'Shape'\n");
    BaseItem* hidden = add(shape, &DesignScene::add_instance_method, "def __normalise(self):\n    pass\n");
    BaseItem* helper = add(shape, &DesignScene::add_instance_method, "def _helper_for_very_long_names(self):\n    pass\n");
    add(shape, &DesignScene::add_property, "@property\ndef size(self):\n    return 1\n");
    add(shape, &DesignScene::add_nested_class, "class Meta:\n    pass\n");
    BaseItem* abstract = add(geo, &DesignScene::add_abstract_class, "class Drawable(ABC):\n    pass\n");
    add(abstract, &DesignScene::add_instance_method, "def draw(self):\n    pass\n");
    add(abstract, &DesignScene::add_instance_method, "def erase(self):\n    pass\n");
    add(geo, &DesignScene::add_mixin_class, "class ColourMixin:\n    pass\n");
    add(geo, &DesignScene::add_data_class, "@dataclass\nclass Point:\n    x: int\n");
    add(geo, &DesignScene::add_exception_class, "class GeometryError(Exception):\n    pass\n");
    BaseItem* colour = add(geo, &DesignScene::add_enum_class, "class Colour(Enum):\n    RED = 1\n");
    add(colour, &DesignScene::add_instance_method, "def describe(self):\n    pass\n");
    add(geo, &DesignScene::add_descriptor, "class Positive:\n    pass\n");
    BaseItem* fn = add(geo, &DesignScene::add_function, "def distance(a, b):\n    pass\n");
    add(geo, &DesignScene::add_async_function, "async def fetch_shapes(url):\n    pass\n");
    add(geo, &DesignScene::add_generator, "def vertices(shape):\n    yield 0\n");
    add(geo, &DesignScene::add_decorator, "def logged(func):\n    return func\n");

    BaseItem* tests = place(&DesignScene::add_test_module, "test_geometry", QPointF(480, 0));
    BaseItem* test_cls = add(tests, &DesignScene::add_class, "class TestShape(unittest.TestCase):\n    pass\n");
    BaseItem* test_area = add(test_cls, &DesignScene::add_instance_method, "def test_area(self):\n    pass\n");
    add(test_cls, &DesignScene::add_instance_method, "def test_repr(self):\n    pass\n");
    BaseItem* locked = add(tests, &DesignScene::add_class, "class TestLocked:\n    pass\n");
    add(locked, &DesignScene::add_instance_method, "def test_kept(self):\n    pass\n");
    BaseItem* folded = add(tests, &DesignScene::add_class, "class TestFolded:\n    pass\n");
    // Gives the class three methods, test_0 to test_2, so that folding it below has something to
    // hide.
    for (int i = 0; i < 3; ++i)
        add(folded, &DesignScene::add_instance_method, QString("def test_%1(self):\n    pass\n").arg(i));
    add(tests, &DesignScene::add_function, "def helper_for_tests():\n    pass\n");

    // looks: locked, folded, suppressed, flags, to-do, line numbers, modifiers
    locked->toggle_lock(true);
    folded->line = 40;
    folded->fold();
    hidden->toggle_suppress(true);
    area->r_flag = true;
    fn->g_flag = true;
    // The outer array is the list and the inner one a single entry of three strings.
    fn->todo_list = nlohmann::ordered_json::array({nlohmann::ordered_json::array({"check", "High", "Open"})});
    area->line = 12;
    helper->line = 20;
    shape->set_third_icon("parent");

    // a connection between the two modules, datum markers of both styles
    auto* link = new ConnectionItem(area->right_node(), test_area->left_node());
    // The scene takes ownership of the connection here, so the test does not delete it.
    scene->addItem(link);
    scene->_add_or_update_datum(area, "output", "A1");
    scene->_add_or_update_datum(test_area, "input", "A1");
    // A second input name on the same item makes the picture show two markers on one side.
    scene->_add_or_update_datum(test_area, "input", "B2");
    // The connection is counted only after this call, which carries the items' present state into
    // project_dict.
    scene->sync_dict_from_scene();
    QCOMPARE(scene->project_dict["connections_list"].size(), size_t(1));

    // selected and hovered items
    scene->clearSelection();
    abstract->setSelected(true);
    // Scrolling changes what mapFromScene returns, so the view is centred before the mouse target
    // is worked out.
    view.centerOn(QPointF(560, 520));
    QTest::mouseMove(view.viewport(), view.mapFromScene(test_cls->scenePos() + QPointF(150, 20)));
    // Hover events arrive through the event loop, so the check is repeated for a while instead of
    // made once.
    QTRY_VERIFY(test_cls->is_hovered());

    const QImage zoom1 = view.grab().toImage();
    QVERIFY(zoom1.save(out_ + "/canvas-zoom1.png"));
    view.zoom_to_fit();
    // scale multiplies the transform already set, so this shrinks the fitted view to 80 percent
    // and leaves a margin around the design.
    view.scale(0.8, 0.8);
    const QImage zoomed_out = view.grab().toImage();
    QVERIFY(zoomed_out.save(out_ + "/canvas-zoomed-out.png"));
    // Without the reset the factor 2 would be applied on top of the fitted and shrunk scale; the
    // same holds for 0.22 below.
    view.resetTransform();
    view.scale(2, 2);
    view.centerOn(area->scenePos() + QPointF(150, 21));
    QVERIFY(view.grab().toImage().save(out_ + "/canvas-zoom2.png"));
    view.resetTransform();
    view.scale(0.22, 0.22); // the lighter level of detail
    view.centerOn(QPointF(400, 500));
    QVERIFY(view.grab().toImage().save(out_ + "/canvas-far.png"));
    qInfo("snapshots in %s", qPrintable(out_));
}

QTEST_MAIN(TestCanvasSnapshots)
#include "tst_canvas_snapshots.moc"
