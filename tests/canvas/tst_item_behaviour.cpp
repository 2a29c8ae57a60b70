/*
 * Checks how a single canvas item looks and acts: colours, title, icons and tooltip, lock and
 * modifier state, menu, and the exchange of code with editors. Many tests build the same small
 * tree, change one item and read its fields or a rendered image. Traffic with editors runs over
 * the global bus, where a spy records what items send and messages sent by hand play the editor's
 * answer. Settings, colour map, icon cache and application folder are shared by the whole process,
 * so tests that change them put them back.
 */
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ColorMap.h"
#include "canvas/DesignScene.h"
#include "canvas/IconCache.h"
#include "canvas/ItemContextMenu.h"
#include "core/AppPaths.h"
#include "canvas/ItemKinds.h"
#include "canvas/ItemPainter.h"
#include "canvas/NodeItem.h"
#include "core/Bus.h"
#include "settings/Settings.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A module with one class that holds a method and a nested class. The scene owns the items, so the
// bare pointers are good as long as the tree lives. The method is added first and is therefore the
// class's first child, which the tooltip test counts on.
struct Tree {
    QStringList status;
    // The callback writes into the status list. The list is declared before the scene, so it
    // exists before the scene can report anything and outlives it on the way down.
    DesignScene scene{[this](const QString& s) { status << s; }, nlohmann::ordered_json(), QString()};
    BaseItem* module;
    BaseItem* cls;
    BaseItem* method;
    BaseItem* inner;
    Tree() {
        module = root();
        cls = child(module, "Class", "Shape");
        method = child(cls, "Method", "area");
        inner = child(cls, "Nested Class", "Inner");
    }
    BaseItem* root() {
        auto* item = new BaseItem("Module", nullptr, "geometry");
        item->set_item_id(scene.new_unique_id());
        item->module_id = item->item_id();
        item->path = "/";
        scene.addItem(item);
        return item;
    }
    // The path is refreshed only after the item hangs under its parent, because until then it has
    // no place in the tree to take a path from.
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        item->icon_text = ItemKinds::badge(kind);
        item->module_id = parent->module_id;
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
};

// Everything on the bus arrives through one signal, so a spy records unrelated messages as well.
// This picks out those with the given command, in the order they were sent.
QList<BusMessage> messages(const QSignalSpy& spy, const QString& command) {
    QList<BusMessage> out;
    for (const auto& args : spy) {
        const BusMessage m = args[0].value<BusMessage>();
        if (m.command == command)
            out << m;
    }
    return out;
}

// Turns a menu into a list of texts that can be compared in one go. A submenu becomes its title
// with its entries in brackets, as in "Lock [a, b]", a separator becomes "-", and a disabled
// submenu is marked as such.
QStringList entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << "-";
        else if (a->menu()) {
            QStringList sub;
            for (QAction* s : a->menu()->actions())
                sub << (s->isSeparator() ? "-" : s->text());
            out << a->text() + (a->isEnabled() ? "" : " (disabled)") + " [" + sub.join(", ") + "]";
        } else
            out << a->text();
    }
    return out;
}

// Searches depth first and compares the whole text, emoji included. The first match wins, and null
// means there is none.
QAction* find_action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* s = find_action(a->menu(), text))
                return s;
    }
    return nullptr;
}

// Renders the part of the scene under the item, so children or neighbours lying over that area
// show up too. The margins around the bounding rectangle are cut off first. The item has to be in
// a scene.
QImage render_item(BaseItem* item) {
    QImage img(200, 42, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    item->scene()->render(&p, QRectF(0, 0, 200, 42), item->sceneBoundingRect().adjusted(2, 2, -2, -10));
    return img;
}
} // namespace

class TestItemBehaviour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void baseStyleFollowsState_data();
    void baseStyleFollowsState();
    void fillFollowsSelectionHoverAndHighlight_data();
    void fillFollowsSelectionHoverAndHighlight();
    void colourMapIsSharedAndFollowsSettings();
    void colourNamesAgreeWithQt();
    void longTitlesBreakIntoTwoLines();
    void iconsDrawOnlyWhenTheirFileExists();
    void tooltipListsFiveChildrenAndEscapes();
    void tooltipCutsCodeAndDocstring_data();
    void tooltipCutsCodeAndDocstring();
    void modifierFollowsTheName_data();
    void modifierFollowsTheName();
    void lockAndSuppressPropagate();
    void contextMenuFollowsState();
    void contextMenuDeleteAndModifierActions();
    void doubleClickAsksForEditors();
    void lockedItemRefusesEditors();
    void returnedCodeTakesDocstringOnce();
    void editorSaveKeepsWhatTheCodeMeans_data();
    void editorSaveKeepsWhatTheCodeMeans();
    void anyCodeGivesTitleTooltipAndPaint_data();
    void anyCodeGivesTitleTooltipAndPaint();
};

void TestItemBehaviour::baseStyleFollowsState_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("bg");
    QTest::addColumn<QColor>("fg");
    QTest::newRow("class") << "Class" << "" << QColor("#6495ED") << QColor("#FFFFFF");
    // These three rows have the suppressed flag in common. Alone it gives grey, with isolation a
    // lighter grey, and for an item that does not match the filter plain white with black text.
    QTest::newRow("suppressed grey") << "Enum" << "s" << QColor("#9E9E9E") << QColor("#F5F7FA");
    QTest::newRow("suppressed isolated") << "Method" << "si" << QColor("#E6E6E6") << QColor("#7F7F7F");
    QTest::newRow("filtered out") << "Class" << "su" << QColor(Qt::white) << QColor(Qt::black);
    // A factor of 200 halves the brightness. Only the ground gets darker, the text stays white.
    QTest::newRow("locked darker") << "Class" << "l" << QColor("#6495ED").darker(200) << QColor("#FFFFFF");
    QTest::newRow("function") << "Function" << "" << QColor("#D1C4FF") << QColor("#000000");
}

void TestItemBehaviour::baseStyleFollowsState() {
    QFETCH(QString, kind);
    QFETCH(QString, state);
    QFETCH(QColor, bg);
    QFETCH(QColor, fg);
    BaseItem item(kind);
    // Each letter of the state sets one flag: s suppressed, i isolated, l locked. The letter u
    // works the other way round and clears is_matched, so an item counts as matched unless the row
    // says otherwise.
    item.item_suppress = state.contains('s');
    item.item_isolate = state.contains('i');
    item.is_matched = !state.contains('u');
    item.item_lock = state.contains('l');
    QCOMPARE(ItemPainter::base_style(item).first, bg);
    QCOMPARE(ItemPainter::base_style(item).second, fg);
}

void TestItemBehaviour::fillFollowsSelectionHoverAndHighlight_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("fill");
    const QColor base("#6495ED");
    QTest::newRow("plain") << "" << base;
    QTest::newRow("selected") << "selected" << base.lighter(125);
    QTest::newRow("highlighted") << "highlight" << base.lighter(135);
    // Selecting the module must not tint the class inside it, so the expected fill is the plain
    // one.
    QTest::newRow("child of selected") << "parent" << base;
    QTest::newRow("suppressed") << "suppressed" << QColor("#9E9E9E");
}

void TestItemBehaviour::fillFollowsSelectionHoverAndHighlight() {
    QFETCH(QString, state);
    QFETCH(QColor, fill);
    Tree t;
    t.cls->fold(); // keeps the children's boxes out of the way
    if (state == "selected")
        t.cls->setSelected(true);
    if (state == "highlight")
        t.cls->_set_highlight(true);
    if (state == "parent")
        t.module->setSelected(true);
    if (state == "suppressed")
        t.cls->item_suppress = true;
    // Setting the field directly changes only the look. The children stay folded away, whereas
    // unfolding properly would bring their boxes back.
    t.cls->is_folded = false; // the folded look would hatch the sample point
    const QImage img = render_item(t.cls);
    // a point of the box away from text, badge and icons
    QCOMPARE(img.pixelColor(150, 36).name(), fill.name());
}

void TestItemBehaviour::colourMapIsSharedAndFollowsSettings() {
    BaseItem a("Class"), b("Method");
    // The addresses are compared, not the contents: items of different kinds hold the very same
    // map.
    QCOMPARE(a.COLOR_MAP.get(), b.COLOR_MAP.get());
    Settings& s = get_settings();
    const QVariant old = s.get("color_Class");
    s.set("color_Class", "#112233");
    // Dropping the shared map makes items built from now on read the settings again. Items that
    // already exist keep the map they hold, so a stays blue while c takes the new colour.
    ColorMap::invalidate();
    BaseItem c("Class");
    QCOMPARE(ItemPainter::base_style(c).first, QColor("#112233"));
    QCOMPARE(c.color, QColor("#112233"));
    QCOMPARE(ItemPainter::base_style(c).second, QColor("#FFFFFF"));
    QCOMPARE(ItemPainter::base_style(a).first, QColor("#6495ED")); // built before the change
    // A colour that was not set before goes back as an empty value. The map is dropped once more,
    // so that later tests do not get #112233.
    s.set("color_Class", old.isValid() ? old : QVariant(""));
    ColorMap::invalidate();
}

void TestItemBehaviour::colourNamesAgreeWithQt() {
    // one after another, so the name kept from the colour before must not leak into the next
    const QList<QColor> colours = {QColor("#6495ED"),      QColor("#6495ED"),
                                   QColor(0, 0, 0),        QColor(),
                                   QColor(255, 255, 255),  QColor::fromHsv(200, 120, 90),
                                   QColor(10, 20, 30, 40), QColor::fromRgbF(0.5f, 1.0f, 0.25f),
                                   QColor(1, 2, 3)};
    // The list has the same colour twice in a row, black next to an invalid colour, and colours
    // given as HSV or as fractions. Transparency must not show in the name: 10, 20, 30 with alpha
    // 40 is #0a141e.
    for (const QColor& c : colours)
        QCOMPARE(ColorMap::name_of(c), c.name());
}

void TestItemBehaviour::longTitlesBreakIntoTwoLines() {
    BaseItem item("Method");
    item.title = "area";
    QCOMPARE(ItemPainter::title_lines(item.title, ItemPainter::title_available_width(item), false), QStringList{"area"});
    item.title = "abcdefghijklmnopqrstuvwxyz0123"; // 30 characters
    // The first line takes 16 characters. Of the 14 left over, 12 are kept and the ellipsis makes
    // 13, so the final "23" is lost.
    QCOMPARE(ItemPainter::title_lines(item.title, ItemPainter::title_available_width(item), false),
             (QStringList{"abcdefghijklmnop", QString("qrstuvwxyz01") + QChar(0x2026)}));
    // With 26 characters only 10 are left for the second line, so it needs no ellipsis.
    item.title = "abcdefghijklmnopqrstuvwxyz"; // the rest fits in 13
    QCOMPARE(ItemPainter::title_lines(item.title, 20, true), (QStringList{"abcdefghijklmnop", "qrstuvwxyz"}));
    item.title.clear();
    QVERIFY(ItemPainter::title_lines(item.title, 100, false).isEmpty());
    QCOMPARE(ItemPainter::title_start_x(item), 41.0);
    item.set_third_icon("private");
    // With the third icon set, 200 less the start at 41, less 12 and 26, leaves 121 for the title.
    QCOMPARE(ItemPainter::title_available_width(item), 200 - 41 - 12 - 26.0);
}

void TestItemBehaviour::iconsDrawOnlyWhenTheirFileExists() {
    // the build tree carries assets/image; an empty application folder has none
    QTemporaryDir empty;
    BaseItem item("Method");
    item.set_second_icon("lock");
    QCOMPARE(item.second_icon_file(), QString("lock.svg"));
    const bool shipped = IconCache::available("lock.svg");
    // An icon that can be drawn moves the title 22 to the right, from 41 to 63. Without its file
    // the title stays where it was, so a missing picture leaves no gap.
    QCOMPARE(ItemPainter::title_start_x(item), shipped ? 63.0 : 41.0);
    AppPaths::set_app_folder(empty.path());
    // The cache has to be emptied together with the change of folder, or it could still answer
    // from what it found in the old one.
    IconCache::clear();
    QVERIFY(!IconCache::available("lock.svg"));
    QCOMPARE(ItemPainter::title_start_x(item), 41.0);
    QImage img(200, 42, QImage::Format_ARGB32);
    QPainter p(&img);
    IconCache::draw(&p, QRectF(0, 0, 18, 18), "lock.svg"); // silently nothing
    // A name that is not known gives no file at all, unlike "lock", which keeps its file name even
    // if the file is missing.
    item.set_second_icon("anything");
    QVERIFY(item.second_icon_file().isEmpty());
    p.end();
    // Folder and cache belong to the whole process, so both are put back for the tests that
    // follow.
    AppPaths::set_app_folder(QString());
    IconCache::clear();
}

void TestItemBehaviour::tooltipListsFiveChildrenAndEscapes() {
    Tree t;
    // With area and Inner from the tree, the class now has seven children. The tooltip lists area,
    // Inner, m0, m1 and m2 and sums up m3 and m4 as "2 more".
    for (int i = 0; i < 5; ++i)
        t.child(t.cls, "Method", QString("m%1").arg(i));
    t.cls->children[0]->item_lock = true;
    t.cls->title = "Shape<T>";
    t.cls->item_lock = true;
    t.cls->item_modifire = "parent";
    t.cls->line = 12;
    // The relations are looked up by the plain title. Escaping happens only when text goes into
    // the tooltip, so the key holds the angle brackets as they are.
    t.scene.inheritance_relations["Shape<T>"] = {QVariantMap{{"title", "Square"}, {"type", "Class"}, {"module", "geo"}}};
    const QString tip = t.cls->build_tooltip();
    QVERIFY(tip.startsWith("<html><b>Title:</b> Shape&lt;T&gt;<br>========================================<br>"
                           "<b>Line:</b> 12<br>----------------------------------------<br>"
                           "<font color='red'><b>[LOCKED]</b></font> - Cannot move or modify<br>"));
    QVERIFY(tip.contains("<b>[PARENT]</b><br>"));
    QVERIFY(tip.contains("<b>Children (7):</b><br>&nbsp;&nbsp;- area [Method] <font color='red'>[LOCKED]</font><br>"));
    QVERIFY(tip.contains("&nbsp;&nbsp;- m2 [Method]<br>&nbsp;&nbsp;- ... and 2 more<br>"));
    QVERIFY(!tip.contains("m3 [Method]"));
    QVERIFY(tip.contains("<b>Parent:</b> geometry [Module]<br>"));
    QVERIFY(tip.contains("&nbsp;&nbsp;- Square [Class] <span style='color:#888;'>(geo)</span><br>"));
    QVERIFY(tip.endsWith("</html>"));
    QVERIFY(!tip.contains("<T>"));
    t.cls->update_tooltip();
    QCOMPARE(t.cls->toolTip(), tip);
}

void TestItemBehaviour::tooltipCutsCodeAndDocstring_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("docstring");
    QTest::addColumn<QStringList>("expected");
    const QString c51(51, 'x'), c50(50, 'y');
    // Code of up to 50 characters is shown whole. With 51 it is cut to 47 and three dots, which
    // makes 50 again.
    QTest::newRow("51 cut") << c51 << "" << QStringList{"<b>Code:</b> " + QString(47, 'x') + "...<br>"};
    QTest::newRow("50 whole") << c50 << "" << QStringList{"<b>Code:</b> " + c50 + "<br>"};
    // Only the first line is shown, without its indent. The blank lines at the end are not
    // counted, which leaves two.
    QTest::newRow("lines counted") << "  a = 1\nb = 2\n\n" << ""
                                   << QStringList{"<b>Code:</b> a = 1<br>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;(2 lines)<br>"};
    QTest::newRow("signature and parameters")
        << "def area(self, scale=2):\n    pass\n" << ""
        << QStringList{"<b>Signature:</b> def area(self, scale=2):<br>", "<b>Parameters:</b><br>&nbsp;&nbsp;- <b>self</b><br>"
                                                                           "&nbsp;&nbsp;- <b>scale=2</b><br>"};
    QTest::newRow("no parameters") << "def run():\n    pass\n" << "" << QStringList{"<b>Parameters:</b> None<br>"};
    // The limit for a docstring is 60: from 61 characters 57 are kept and three dots added.
    QTest::newRow("docstring cut") << "" << QString(61, 'd') + "\n"
                                   << QStringList{"<b>Docstring:</b> " + QString(57, 'd') + "...<br>"};
    QTest::newRow("docstring breaks") << "" << "one\ntwo" << QStringList{"<b>Docstring:</b> one two<br>"};
}

void TestItemBehaviour::tooltipCutsCodeAndDocstring() {
    QFETCH(QString, code);
    QFETCH(QString, docstring);
    QFETCH(QStringList, expected);
    BaseItem item("Method");
    item.code = code;
    item.docstring = docstring;
    const QString tip = item.build_tooltip();
    for (const QString& part : expected)
        QVERIFY2(tip.contains(part), qPrintable(tip));
    // Blank code leaves the whole section out instead of showing an empty heading.
    if (code.trimmed().isEmpty())
        QVERIFY(!tip.contains("<b>Code:</b>"));
}

void TestItemBehaviour::modifierFollowsTheName_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("modifier");
    // The name begins with two underscores like a private one, but it also ends with them and so
    // must stay without a modifier.
    QTest::newRow("magic") << "def __init__(self):\n    pass\n" << "__init__" << "";
    QTest::newRow("private") << "def __secret(self):\n    pass\n" << "__secret" << "private";
    QTest::newRow("protected") << "def _helper(self):\n    pass\n" << "_helper" << "protect";
    QTest::newRow("public") << "def area(self):\n    pass\n" << "area" << "";
    // A comment defines no name, so neither the title nor the modifier may change.
    QTest::newRow("no name keeps both") << "# just a comment\n" << "Shape" << "protect";
}

void TestItemBehaviour::modifierFollowsTheName() {
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(QString, modifier);
    BaseItem item("Method", nullptr, "Shape");
    // Each row starts as protected. An empty modifier at the end therefore shows that it was
    // cleared, not that it was never set.
    item.set_third_icon("protect");
    item.item_title_and_modifire_refresh(code);
    QCOMPARE(item.title, title);
    QCOMPARE(item.item_modifire, modifier);
    QCOMPARE(item.third_icon_visible(), !modifier.isEmpty());
    // root kinds and the entry point keep their titles
    BaseItem module("Module", nullptr, "geo");
    module.item_title_and_modifire_refresh(code);
    QCOMPARE(module.title, QString("geo"));
}

void TestItemBehaviour::lockAndSuppressPropagate() {
    Tree t;
    BaseItem* under_method = t.child(t.inner, "Method", "deep");
    // The method is suppressed before the class is locked, so the lock has to pass it by on its
    // way down. The method inside the nested class shows that the lock reaches deeper levels too.
    t.method->toggle_suppress(true);
    t.cls->toggle_lock(true);
    QVERIFY(t.cls->item_lock && t.inner->item_lock && under_method->item_lock);
    QVERIFY(!t.method->item_lock); // suppressed: left alone
    QCOMPARE(t.cls->second_icon_file(), QString("lock.svg"));
    QCOMPARE(t.method->second_icon_file(), QString("suppress.svg"));
    // Lock and suppression shut each other out: whichever an item has first, the other call does
    // nothing until the first is lifted.
    t.cls->toggle_suppress(true); // locked: ignored
    QVERIFY(!t.cls->item_suppress);
    t.cls->toggle_lock(false);
    QVERIFY(!t.inner->item_lock);

    // a child cannot leave suppression on its own while its parent is suppressed
    t.cls->toggle_suppress(true);
    QVERIFY(t.method->item_suppress && t.inner->item_suppress);
    t.method->toggle_suppress(false);
    QVERIFY(t.method->item_suppress);
    t.method->toggle_lock(true); // suppressed: ignored
    QVERIFY(!t.method->item_lock);
    // Lifting suppression on the class frees everything below it. The method was suppressed on its
    // own earlier, and that does not survive either.
    t.cls->toggle_suppress(false);
    QVERIFY(!t.method->item_suppress && !t.inner->item_suppress && !under_method->item_suppress);
    QVERIFY(t.method->second_icon_file().isEmpty());

    // unlocking brings the modifier icon back
    t.method->set_third_icon("private");
    // The lock takes over the icons while it lasts, so the private icon has to return when it is
    // lifted.
    t.method->toggle_lock(true);
    t.method->toggle_lock(false);
    QCOMPARE(t.method->third_icon_file(), QString("private.svg"));
    QVERIFY(t.method->third_icon_visible());
}

void TestItemBehaviour::contextMenuFollowsState() {
    Tree t;
    QMenu menu;
    // The menu is filled from the item's state at this moment. A later change does not alter it,
    // which is why each state below gets a menu of its own.
    ItemContextMenu::build(*t.cls, &menu);
    QCOMPARE(menu.title(), QString("⚙️ Actions - Class : Shape"));
    QCOMPARE(entries(&menu), (QStringList{"🔒 Lock / Unlock [🔒 Lock]", "-", "⛔ Suppress [🚫 Suppress]", "-",
                                          "🏷️ Modifiers [🌍 Public, 🛡️ Protected (_), 🔒 Private (__)]",
                                          "🔧 Actions [📋 Copy, ✂️ Cut, 📎 Paste, -, 🗑️ Delete]"}));
    QVERIFY(!find_action(&menu, "🌍 Public")->icon().isNull()); // the current choice
    QVERIFY(find_action(&menu, "🔒 Private (__)")->icon().isNull());

    QMenu locked;
    t.cls->toggle_lock(true);
    ItemContextMenu::build(*t.cls, &locked);
    // A locked item loses the modifier and action submenus altogether. What remains is the way to
    // unlock it and the suppress entry.
    QCOMPARE(entries(&locked), (QStringList{"🔒 Lock / Unlock [🔓 Unlock]", "-", "⛔ Suppress [🚫 Suppress]", "-"}));

    QMenu property;
    BaseItem* p = t.child(t.inner, "Property", "size");
    p->toggle_lock(false);
    ItemContextMenu::build(*p, &property);
    // The submenu stays visible but is disabled and empty, hence the empty brackets at the end of
    // the text.
    QVERIFY(entries(&property).contains("🏷️ Modifiers (Not available) (disabled) []"));

    QMenu entry;
    BaseItem* ep = t.child(t.module, "Entry Point", "Module Entry Point");
    ItemContextMenu::build(*ep, &entry);
    QVERIFY(entries(&entry).contains("🏷️ Modifiers [⬆️ Parent Reference (__)]"));
}

void TestItemBehaviour::contextMenuDeleteAndModifierActions() {
    Tree t;
    QMenu menu;
    ItemContextMenu::build(*t.method, &menu);
    find_action(&menu, "🔒 Private (__)")->trigger();
    QCOMPARE(t.method->item_modifire, QString("private"));
    // The spy starts after the modifier was changed, so it holds only what the later entries send.
    QSignalSpy spy(&get_bus(), &Bus::data);
    find_action(&menu, "🗑️ Delete")->trigger();
    const QList<BusMessage> del = messages(spy, "delete");
    QCOMPARE(del.size(), 1);
    QCOMPARE(del[0].channel, QString("BaseItem"));
    // Delete only asks for the removal over the bus and hands over the item as an object pointer.
    // No one carries it out here, so the method is still alive and can be suppressed in the next
    // step.
    QCOMPARE(del[0].payload.value<QObject*>(), static_cast<QObject*>(t.method));
    find_action(&menu, "🚫 Suppress")->trigger();
    QVERIFY(t.method->item_suppress);
}

void TestItemBehaviour::doubleClickAsksForEditors() {
    CanvasView view([](const QString&) {});
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DesignScene* scene = view.design_scene();
    auto* module = new BaseItem("Module", nullptr, "geo");
    module->set_item_id(scene->new_unique_id());
    module->module_id = module->item_id();
    module->line = 3;
    scene->addItem(module);
    view.centerOn(100, 21);
    // Mouse events need viewport coordinates, so the scene point inside the module's box is mapped
    // after the view has been centred.
    const QPoint at = view.mapFromScene(QPointF(100, 21));
    QSignalSpy spy(&get_bus(), &Bus::data);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QList<BusMessage> editor = messages(spy, "editor");
    QCOMPARE(editor.size(), 1);
    // The payload is a plain list read by position, so its order is part of the contract: id,
    // title and kind come first and the line number last.
    QCOMPARE(editor[0].payload.toList(),
             (QVariantList{module->item_id(), QString("geo"), QString("Module"), QString(""), false, 3}));
    spy.clear();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    // The second double click follows at once and has to be swallowed, so one message is expected
    // for two clicks.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QList<BusMessage> external = messages(spy, "open_external_editor");
    QCOMPARE(external.size(), 1);
    const QVariantMap m = external[0].payload.toMap();
    QCOMPARE(m.keys().size(), 6);
    QCOMPARE(m["item_id"].toString(), module->item_id());
    QCOMPARE(m["item_line"].toInt(), 3);
    // The spy was cleared after the plain double click, so this shows that a click with Ctrl does
    // not open the built-in editor as well.
    QVERIFY(messages(spy, "editor").isEmpty());
    // the guard lifts after a second
    QTest::qWait(1100);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    // The spy was not cleared in between: one message from before the wait and one from after it
    // make two.
    QCOMPARE(messages(spy, "open_external_editor").size(), 2);
}

void TestItemBehaviour::lockedItemRefusesEditors() {
    // The warnings are recorded here instead of waiting for someone to close them, which lets the
    // test run through and look at them afterwards.
    ScriptedDialogs d;
    Tree t;
    t.cls->toggle_lock(true);
    QSignalSpy spy(&get_bus(), &Bus::data);
    t.cls->item_code_editor();
    t.cls->open_external_editor();
    // Each refused call shows its own warning, and neither sends anything on the bus.
    QCOMPARE(d.boxes.size(), 2);
    QCOMPARE(d.last().kind, QString("warning"));
    QCOMPARE(d.last().title, QString("Code Editor"));
    QCOMPARE(d.last().text, QString("Item is Lock or Suppress"));
    QVERIFY(messages(spy, "editor").isEmpty());
    QVERIFY(messages(spy, "open_external_editor").isEmpty());
}

void TestItemBehaviour::returnedCodeTakesDocstringOnce() {
    Tree t;
    const QString id = t.method->item_id();
    t.method->docstring = "Old notes.";
    // The item picks its update out by the id at the front of the list. The result is checked
    // right after sending, so it has to be in place when the call returns.
    get_bus().send("CodeEditorWindow", "returned-code",
                   QVariantList{id, QString("def _area(self):\n    \"\"\"Area of the shape.\"\"\"\n    return 1\n")});
    QCOMPARE(t.method->title, QString("_area"));
    QCOMPARE(t.method->item_modifire, QString("protect"));
    QVERIFY(!t.method->code.contains("Area of the shape"));
    QVERIFY(t.method->code.contains("return 1"));
    // The new docstring is added below the old notes under a heading in square brackets. What
    // stands inside the brackets is left unchecked, only the text before and after it.
    QVERIFY(t.method->docstring.startsWith("Old notes.\n["));
    QVERIFY(t.method->docstring.endsWith("]:\nArea of the shape."));
    const QString once = t.method->docstring;
    // the same docstring again adds nothing; other words around it are a new entry
    get_bus().send("DesignScene", "external_code_update",
                   QVariantList{id, QString("def _area(self):\n    \"\"\"Area of the shape.\"\"\"\n    return 2\n")});
    // The code has changed to "return 2", but the same docstring may not be added again, or each
    // save would make the notes longer.
    QCOMPARE(t.method->docstring, once);
    QVERIFY(t.method->code.contains("return 2"));
    get_bus().send("DesignScene", "external_code_update",
                   QVariantList{id, QString("def area(self):\n    \"\"\"The area, squared.\"\"\"\n    return 3\n")});
    QVERIFY(t.method->docstring.size() > once.size());
    QCOMPARE(t.method->title, QString("area"));
    // Without the underscore the method is public again, so the modifier from the earlier name has
    // to go.
    QCOMPARE(t.method->item_modifire, QString());
    // empty code and messages for other items change nothing
    const QString code = t.method->code;
    get_bus().send("DesignScene", "external_code_update", QVariantList{id, QString()});
    get_bus().send("DesignScene", "external_code_update", QVariantList{t.cls->item_id(), QString("def x(): pass")});
    QCOMPARE(t.method->code, code);
    QCOMPARE(t.method->title, QString("area"));
}

// What the editor saves means the same in the item afterwards: a docstring is split off a
// definition with nothing after it lost, a module's code is never read as a definition, and
// a string's lines keep their text.
void TestItemBehaviour::editorSaveKeepsWhatTheCodeMeans_data() {
    QTest::addColumn<bool>("module");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("docstring"); // the docstring text taken in, "" for none
    // The comment behind the docstring moves to a line of its own with the indent of the body, so
    // that only the docstring itself leaves the code.
    QTest::newRow("docstring followed by a comment")
        << false << "def area(self):\n    \"\"\"Doc.\"\"\"  # note\n    return 1"
        << "def area(self):\n    # note\n    return 1" << "Doc.";
    // The indent of the second line belongs to the source and not to the text, so "    more." is
    // taken in as "more.".
    QTest::newRow("docstring closing over lines with a comment")
        << false << "def area(self):\n    '''Doc\n    more.'''  # note\n    return 1"
        << "def area(self):\n    # note\n    return 1" << "Doc\nmore.";
    // The string is only the start of a call and therefore no docstring. Cutting it out would
    // leave ".upper()" behind, which is no valid code.
    QTest::newRow("string that goes on in an expression")
        << false << "def area(self):\n    \"\"\"a\"\"\".upper()\n    return 1"
        << "def area(self):\n    \"\"\"a\"\"\".upper()\n    return 1" << "";
    // The four spaces in front of the method go, but the second line of the string keeps its two.
    // They are part of the value, and taking them away would change what the method returns.
    QTest::newRow("indented method with a string over lines")
        << false << "    def area(self):\n        return '''x\n  y'''"
        << "def area(self):\n    return '''x\n  y'''" << "";
    QTest::newRow("module code holding a class")
        << true << "import os\nclass Config:\n    DEBUG = True" << "import os\nclass Config:\n    DEBUG = True" << "";
    // The docstring belongs to the class inside the module's code, not to the module, so it stays
    // where it is.
    QTest::newRow("module code holding a class with its docstring")
        << true << "import os\n\nclass Config:\n    \"\"\"Settings.\"\"\"\n    DEBUG = True"
        << "import os\n\nclass Config:\n    \"\"\"Settings.\"\"\"\n    DEBUG = True" << "";
}

void TestItemBehaviour::editorSaveKeepsWhatTheCodeMeans() {
    QFETCH(bool, module);
    QFETCH(QString, saved);
    QFETCH(QString, code);
    QFETCH(QString, docstring);
    Tree t;
    BaseItem* item = module ? t.module : t.method;
    const QString title = item->title;
    // Notes set beforehand show both cases: they stay alone when no docstring is taken in, and
    // otherwise the new text ends up behind them.
    item->docstring = "Notes.";
    get_bus().send("CodeEditorWindow", "returned-code", QVariantList{item->item_id(), saved});
    QCOMPARE(item->code, code);
    if (docstring.isEmpty())
        QCOMPARE(item->docstring, QString("Notes."));
    else
        QVERIFY2(item->docstring.endsWith("]:\n" + docstring), qPrintable(item->docstring));
    // If the module's code were read as a definition, the item would now be called Config.
    if (module)
        QCOMPARE(item->title, title);
}

void TestItemBehaviour::anyCodeGivesTitleTooltipAndPaint_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QString(" \n\t\n");
    QString binary;
    // Covers the character codes up to 255, with 1 in place of the zero character, so 1 occurs
    // twice and the length is 256.
    for (int i = 0; i < 256; ++i)
        binary += QChar(i == 0 ? 1 : i);
    QTest::newRow("binary-like") << binary;
    // A single parameter of 200000 letters has to get through title, tooltip and painting without
    // a line break to cut it at.
    QTest::newRow("one huge line") << "def f(" + QString(200000, 'a') + "):";
    QTest::newRow("unterminated string") << QString("def f(self):\n    \"\"\"never closed\n    x = '");
    QTest::newRow("html") << QString("def <b>x</b>(a<b):\n    '''<script>'''\n");
    // Half of a surrogate pair is not valid text on its own, but a QString can hold it, so the
    // item has to cope with it.
    QTest::newRow("surrogate halves") << QString(QChar(0xD800)) + "def g(): pass";
}

void TestItemBehaviour::anyCodeGivesTitleTooltipAndPaint() {
    QFETCH(QString, code);
    Tree t;
    t.method->item_code_body(code);
    // The code is set directly as well, so the tooltip is built from the raw text whatever the
    // call before made of it.
    t.method->code = code;
    t.method->update_tooltip();
    QVERIFY(t.method->toolTip().startsWith("<html>"));
    QVERIFY(!t.method->toolTip().contains("<script>"));
    // The raw text also serves as the title, so control characters, tags and line breaks go
    // through the title's layout and the painter. The line number and the selection bring in
    // further parts of the drawing.
    t.method->title = code.left(300);
    t.method->line = 7;
    t.method->setSelected(true);
    const QImage img = render_item(t.method);
    QVERIFY(!img.isNull());
}

QTEST_MAIN(TestItemBehaviour)
#include "tst_item_behaviour.moc"
