/*
 * Builds the window's menu bar, main toolbar and item toolbar out of QActions, each registered
 * under a field name that the rest of the class uses as its key. Two row tables and a hand-written
 * menu sequence feed one factory, which records the action, its toolbar icon and whether it needs
 * a project. Triggering an action looks its field up among the bound operations at that moment, so
 * binding and building can come in either order. Enabling by project state and changing icons by
 * theme walk those same records, so both reach just the actions made before the call. An event
 * filter on the search box decides whether an undo or redo key belongs to the typed text or to the
 * design.
 */
#include "app/MainCommands.h"

#include "core/AppPaths.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace {
// One row makes two separate actions, one for the Insert menu and one for the item toolbar. Rows
// of the same submenu must stand next to each other, because both loops start a new group whenever
// the name differs from that of the row before.
struct ItemRow {
    const char* submenu;
    const char* menu_text;
    // The key of the menu's action. It must differ from toolbar_field and from the other fields,
    // since a second action under the same name would replace the first in the lookup by field.
    const char* menu_field;
    const char* toolbar_field;
    const char* status_tip;
    // With nullptr both loops put in the entry point text, so a new row that leaves this out would
    // show the entry point's tip.
    const char* tooltip;
    const char* icon;
};

// The twenty item commands: Insert menu and item toolbar in the same order.
const ItemRow ITEM_ROWS[] = {
    {"&Modules", "&Module", "module_action_m", "module_action", "Add Module", "Add Module", "module.png"},
    {"&Modules", "&Test Module", "test_module_action_m", "test_module_action", "Add Test Module", "Add Test Module",
     "test_module.png"},
    {"&Modules", "&Entry Point", "entry_point_action_m", "entry_point_action",
     "Add Module Entry Point : Position: LAST item in the tree", nullptr, "entry_point.png"},
    {"&Classes", "&Normal Class", "class_action_m", "class_action", "Normal Class", "Add a Normal Class", "class.png"},
    {"&Classes", "&Abstract Class", "abstract_class_action_m", "abstract_class_action", "Abstract Class",
     "Add a Abstract Class", "abstract.png"},
    {"&Classes", "&Mixin Class", "mixin_class_action_m", "mixin_class_action", "Mixin Class", "Add a Mixin Class",
     "mixin_class.png"},
    {"&Classes", "&Data Class", "data_class_action_m", "data_class_action", "Data Class", "Add a Data Class",
     "data_class.png"},
    {"&Classes", "&Exception Class", "exception_class_action_m", "exception_class_action", "Exception Class",
     "Add a Exception Class", "exception_class.png"},
    {"&Classes", "&Enum Class", "enum_class_action_m", "enum_class_action", "Enum Class", "Add a Enum Class",
     "enum_class.png"},
    {"&Classes", "&Nested Class", "nested_class_action_m", "nested_class_action", "Nested Class",
     "Add a Nested Class", "nested_class.png"},
    {"&Classes", "&Descriptor", "descriptor_action_m", "descriptor_action", "Descriptor", "Add a Descriptor",
     "descriptor.png"},
    {"&Methods", "&Instance Method", "method_m", "method", "Instance Method", "Instance Method",
     "instance_method.png"},
    {"&Methods", "&Magic Method", "magic_method_m", "magic_method", "Magic Method", "Magic Method",
     "magic_method.png"},
    {"&Methods", "&Static Method", "static_method_m", "static_method", "Static Method", "Static Method",
     "static_method.png"},
    {"&Methods", "&Class Method", "class_method_m", "class_method", "Class Method", "Class Method",
     "class_method.png"},
    {"&Methods", "&Property", "property_item_m", "property_item", "Property", "Property", "property.png"},
    {"&Functions", "&Function", "function_action_m", "function_action", "Function", "Add a Function",
     "function.png"},
    {"&Functions", "&Async Function", "async_function_action_m", "async_function_action", "Async Function",
     "Add a Async Function", "async_function.png"},
    {"&Functions", "&Generator", "generator_action_m", "generator_action", "Generator", "Add a Generator",
     "generator.png"},
    {"&Functions", "&Decorator", "decorator_action_m", "decorator_action", "Decorator", "Add a Decorator",
     "decorator.png"},
};

// One button of the main toolbar. The action gets no text, so icon and tips are what tell the user
// its purpose.
struct ToolRow {
    const char* field;
    // nullptr leaves the status tip of the action unset.
    const char* status_tip;
    const char* tooltip; // nullptr: none
    const char* icon;
    // True puts the field among those that set_project_commands_enabled switches; a button with
    // false, such as load, stays usable when no project is open.
    bool needs_project;
    const char* before; // "", "spacer10", "separator"
};

// The order here is the order on the toolbar from left to right. The move_action row has no tips
// of its own: _main_toolbar recognises it by its field name and supplies the Move Mode text, so
// renaming the row also means changing that test.
const ToolRow TOOL_ROWS[] = {
    {"new_proj_action", "Create Project Structure", "Create Project Structure", "create_project.png", false, ""},
    {"new_oop_action", "New Quorvin File", "New Quorvin File", "new_oop.png", false, ""},
    {"load", "Load", "Load Project", "open.png", false, ""},
    {"save", "Save", "Save Project", "save.png", true, ""},
    {"save_as", "Save As", "Save As Project", "save_as.png", true, ""},
    {"undo_action", "Undo Delete", "Undo Delete item", "undo.png", true, ""},
    {"zoom_to_fit_action", "Zoom To Fit (F)", "Zoom To Fit (F)", "zoom_to_fit.png", true, ""},
    {"connection_action", "Draw Connection", "Draw Connection", "connection.png", true, "spacer10"},
    {"datum_connection_action", "Show Datum Connections", "Show Datum Connections", "marke.png", true, ""},
    {"hide_datum_action", "Hide Datum Markers", "Hide Datum Markers", "unmarke.png", true, ""},
    {"move_action", nullptr, nullptr, "move.png", true, ""},
    {"move_up_action", "Move Item UP", "Move Item Up", "move_up.png", true, ""},
    {"move_down_action", "Move Item Down", "Move Item Down", "move_down.png", true, ""},
    {"merge_action", "Merge Codes With Docstring", "Merge Codes", "merge.png", true, "separator"},
    {"pure_merge_action", "Merge Code Without Docstrings", "Merge Code Without Docstrings", "pure_merge.png", true,
     ""},
    {"ai_action", "AI File Export", "AI File Export", "ai.png", true, ""},
    {"run_command_action", "Set the Command to Run Project in Terminal", "Run Project Command Set", "run_order.png",
     true, "separator"},
    {"run_action", "Run Project Using the Command You Set", "Run Project in Terminal", "run.png", true, ""},
    {"isolation_action", "Isolate Items", "Isolate Items", "isolation.png", true, ""},
    {"unisolation_action", "Unisolate Items", "Unisolate Items", "unisolation.png", true, ""},
    {"var_inspector_action", "Variable Inspector", "Variable Inspector", "variable_inspector.png", true, "separator"},
    {"test_line_number_action", "Display Line Numbers After Merging", nullptr, "line_number.png", true, ""},
    {"fold_selected_action", "Fold Selected Item (F2)", "Fold Selected (F2)", "fold.png", true, "separator"},
    {"unfold_selected_action", "Unfold Selected Item (F2)", "Unfold Selected (F2)", "unfold.png", true, ""},
    {"fold_class_action", "Fold to Class Level", "Fold to Class Level", "fold_class.png", true, ""},
    {"fold_all_action", "Fold All", "Fold All", "fold_all.png", true, ""},
    {"unfold_all_action", "Unfold All", "Unfold All", "unfold_all.png", true, ""},
    {"todolist_filter_action", "Todolist Filter", "Todolist Filter", "todolist_filter.png", true, "separator"},
    {"flag_filter_action", "Flag Filter", "Flag Filter", "flag_filter.png", true, ""},
};

// An empty widget of fixed size, used as a gap; the toolbar it is added to owns it.
QWidget* spacer(QWidget* parent, int w, int h) {
    auto* s = new QWidget(parent);
    s->setFixedSize(w, h);
    return s;
}
} // namespace

// The window is the QObject parent and so deletes this object with itself. The constructor only
// stores the pointers; no action exists until the menu and toolbar methods run, and those use the
// pointers without testing them for null.
MainCommands::MainCommands(QMainWindow* window, QToolBar* main_toolbar, QToolBar* item_toolbar,
                           QLineEdit* search_input)
    : QObject(window), window_(window), main_toolbar_(main_toolbar), item_toolbar_(item_toolbar),
      search_input_(search_input) {}

// Rich text for the tooltip, with a ruled line of 17 box-drawing characters above and below the
// steps. The menu asks for the colour words, giving "SOURCE (green)" and "TARGET (blue)"; the
// toolbar leaves them out and relies on the coloured text.
QString MainCommands::move_mode_tip(bool colour_words) {
    const QString rule(17, QChar(0x2500));
    return QStringLiteral("<b>Move Mode</b> <i>(M)</i><br>") + rule + "<br><b>1.</b> Activate mode<br>" +
           "<b>2.</b> Select <b style='color:#4CAF50;'>SOURCE</b>" + (colour_words ? " (green)" : "") + "<br>" +
           "<b>3.</b> Select <b style='color:#2196F3;'>TARGET</b>" + (colour_words ? " (blue)" : "") + "<br>" + rule +
           "<br>" + QString::fromUtf8("<b>\u26a0\ufe0f OOP rules</b> are enforced");
}

// Plain text, unlike the Move Mode tip, so its lines are parted by newline characters instead of
// tags.
QString MainCommands::entry_point_tip() {
    return QString::fromUtf8("\u26a0\ufe0f STARTER / ENTRY POINT\nExample: if __name__ == '__main__'\n"
                             "Position: LAST item in the tree\nGenerates startup/entry point code");
}

// The one place where actions are made: whatever is created elsewhere would be missed by binding,
// enabling and theming. The window owns the action. `needs` marks a command that requires a
// project, and `toolbar_icon` marks an icon that follows the theme.
QAction* MainCommands::_make(const QString& field, const QString& text, const QString& status_tip,
                             const QString& tooltip, const QString& icon, bool needs, bool toolbar_icon) {
    auto* a = new QAction(text, window_);
    a->setObjectName(field);
    if (!status_tip.isNull())
        a->setStatusTip(status_tip);
    // A null tooltip is skipped so that Qt's own fallback, the action's text, stays in force.
    if (!tooltip.isNull())
        a->setToolTip(tooltip);
    if (!icon.isEmpty()) {
        a->setIcon(_icon(icon));
        // The file name is kept, not the icon, because the theme's variant is found by putting a
        // prefix before that name. Menu actions are not recorded and keep the icon set here.
        if (toolbar_icon)
            toolbar_icons_.insert(field, icon);
    }
    actions_.insert(field, a);
    order_.append(field);
    if (needs)
        project_fields_.insert(field);
    // The field is captured by value, as the caller's string may be gone by the time of a click.
    // The checked state that triggered() carries is dropped, so the operation of a checkable
    // action has to read the state from the action.
    connect(a, &QAction::triggered, this, [this, field] { _run(field); });
    return a;
}

// Loads each image at most once per file name. A name without an image is cached too, as a null
// icon, so switching themes again does not repeat the search; callers test isNull() for it.
QIcon MainCommands::_icon(const QString& file) {
    auto it = icons_.constFind(file);
    if (it == icons_.constEnd()) {
        const QString path = AppPaths::image(file);
        it = icons_.insert(file, path.isEmpty() ? QIcon() : QIcon(path));
    }
    return *it;
}

// A field without a binding, or bound to an empty function, does nothing when triggered.
void MainCommands::_run(const QString& field) {
    auto it = bindings_.constFind(field);
    if (it != bindings_.constEnd() && *it)
        (*it)();
}

// Binding a field again replaces its earlier operation. The name is not checked against the
// actions, so it has to match the one given to _make exactly.
void MainCommands::bind(const QString& field, std::function<void()> operation) {
    bindings_.insert(field, std::move(operation));
}

namespace {
// The platform's standard keys, and `common` too where the platform lacks it (Windows has no
// standard Quit key, for example).
QList<QKeySequence> with_fallback(QKeySequence::StandardKey standard, const QKeySequence& common) {
    // The platform's keys stay in front because Qt treats the first of an action's shortcuts as
    // the primary one, which menus display. Where the platform has no binding, the list ends up
    // holding just `common`.
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (!keys.contains(common))
        keys.append(common);
    return keys;
}
} // namespace

// A menu command and its toolbar counterpart are two actions with two names, such as save_m and
// save, and each needs its own binding. Shortcuts are set on the menu's actions alone: if both
// held the same key, Qt would find it ambiguous and trigger neither.
void MainCommands::create_menu_bar(QMenuBar* bar) {
    QMenu* file = bar->addMenu("&File");
    file->addAction(_make("new_proj_menu_action", "&New Project", "Create Structure Of Project",
                          "Create Structure Of Project", "create_project1.png", false, false));
    QAction* new_file = _make("new_oop_action_m", "&New Quorvin File", "New Quorvin file", "New Quorvin file",
                              "oop2.png", false, false);
    // A standard key passed to setShortcut gives the platform's first binding only; commands that
    // need further keys use setShortcuts.
    new_file->setShortcut(QKeySequence::New);
    file->addAction(new_file);
    file->addSeparator();
    QAction* open = _make("load_m", "&Open Project", "Load", "Load Project", "open.png", false, false);
    open->setShortcut(QKeySequence::Open);
    file->addAction(open);
    // Left empty here and kept in a member so that it can be filled later. It is a menu and not a
    // registered action, so the project state does not switch it.
    recent_menu_ = file->addMenu("&Recent Projects");
    file->addAction(_make("import_python_action_m", "&Import Python Code...", "Import Python Code",
                          "Import Python files or a package into the design", "open.png", true, false));
    file->addAction(_make("export_picture_action_m", "Export &Picture...", "Export Picture",
                          "Write the design or the visible area as an SVG or PNG picture", QString(), true, false));
    file->addSeparator();
    QAction* save = _make("save_m", "&Save", "Save", "Save Project", "save.png", true, false);
    save->setShortcut(QKeySequence::Save);
    file->addAction(save);
    QAction* save_as = _make("save_as_m", "Save &As...", "Save", "Save Project As", "save_as.png", true, false);
    // Not every platform defines a standard key for Save As, hence the added Ctrl+Shift+S.
    save_as->setShortcuts(with_fallback(QKeySequence::SaveAs, QKeySequence("Ctrl+Shift+S")));
    file->addAction(save_as);
    QAction* close_project =
        _make("close_project_m", "&Close Project", "Close Project", "Close Project", QString(), true, false);
    close_project->setShortcut(QKeySequence("Ctrl+W"));
    file->addAction(close_project);
    file->addSeparator();
    file->addAction(_make("settings_action_m", "&Settings", "Open Settings", "Open Settings", "setting.png", false,
                          false));
    file->addSeparator();
    // Needs no project, so it stays enabled when the project commands are switched off.
    QAction* exit = _make("exit_action_m", "E&xit", QString(), QString(), QString(), false, false);
    exit->setShortcuts(with_fallback(QKeySequence::Quit, QKeySequence("Ctrl+Q")));
    file->addAction(exit);

    QMenu* edit = bar->addMenu("&Edit");
    QAction* move = _make("move_action_m", "&Move Mode (M)", QString(), move_mode_tip(true), "move1.png", true, false);
    edit->addAction(move);
    edit->addAction(_make("move_up_action_m", "Move &Up", "Move Item UP", "Move Item Up", "move_up.png", true, false));
    edit->addAction(
        _make("move_down_action_m", "Move &Down", "Move Item Down", "Move Item Down", "move_down.png", true, false));
    edit->addSeparator();
    // The keys named in the tips of Copy and Paste are text only: these two actions are given no
    // shortcut here, unlike Undo and Redo below.
    edit->addAction(_make("copy_action_m", "&Copy", "Copy selected item", "Copy selected item (Ctrl+C)", "copy.png",
                          true, false));
    edit->addAction(_make("paste_action_m", "&Paste", "Paste copied item", "Paste copied item (Ctrl+V)", "paste.png",
                          true, false));
    edit->addSeparator();
    QAction* undo =
        _make("undo_action_m", "&Undo", "Undo last delete", "Undo last delete (Ctrl+Z)", "undo.png", true, false);
    // the one undo of the design, whatever holds the focus in the window
    undo->setShortcuts(with_fallback(QKeySequence::Undo, QKeySequence("Ctrl+Z")));
    edit->addAction(undo);
    QAction* redo = _make("redo_action_m", "&Redo", "Redo the change undone last", "Redo (Ctrl+Shift+Z)", QString(),
                          true, false);
    // Redo answers to the platform's keys, Ctrl+Shift+Z and Ctrl+Y. The test keeps Ctrl+Y from
    // being listed twice where the platform already has it, as on Windows. eventFilter checks the
    // same keys, so a change here has to be made there too.
    QList<QKeySequence> redo_keys = with_fallback(QKeySequence::Redo, QKeySequence("Ctrl+Shift+Z"));
    if (!redo_keys.contains(QKeySequence("Ctrl+Y")))
        redo_keys.append(QKeySequence("Ctrl+Y"));
    redo->setShortcuts(redo_keys);
    edit->addAction(redo);
    edit->addSeparator();
    edit->addAction(_make("datum_action_m", "&Item Datum", "Show item datum connections",
                          "Analyze and draw datum connections", "marker1.png", true, false));
    edit->addAction(_make("hide_datum_action_m", "&Hide Datum", "Hide all datum markers",
                          "Clear all datum markers from scene", "marker3.png", true, false));
    edit->addAction(
        _make("connection_action_m", "Add &Connection", "Connection", "Connection", "connection2.png", true, false));
    edit->addSeparator();
    edit->addAction(
        _make("isolation_action_m", "&Isolate Items", "Isolate Items", "Isolate Items", "isolation.png", true, false));
    edit->addAction(_make("unisolation_action_m", "&Unisolate Items", "Unisolate Items", "Unisolate Items",
                          "unisolation.png", true, false));

    QMenu* view = bar->addMenu("&View");
    QAction* inspector = _make("toggle_inspector_action_m", "&Inspector Panel", "Toggle Inspector Panel",
                               "Show/Hide Inspector (Ctrl+1)", "graph.png", false, false);
    inspector->setShortcut(QKeySequence("Ctrl+1"));
    inspector->setCheckable(true);
    // Setting the check in code emits toggled() but not triggered(), so the bound operation does
    // not run here. The same holds for the File Explorer entry.
    inspector->setChecked(true);
    view->addAction(inspector);
    QAction* explorer = _make("toggle_fileexplorer_action_m", "&File Explorer", "Toggle File Explorer Panel",
                              "Show/Hide File Explorer (Ctrl+2)", "File_Tree.png", false, false);
    explorer->setShortcut(QKeySequence("Ctrl+2"));
    explorer->setCheckable(true);
    explorer->setChecked(true);
    view->addAction(explorer);
    view->addAction(_make("var_inspector_action_m", "&Variable Inspector", "Variable Inspector", "Variable Inspector",
                          "variable_inspector.png", true, false));
    view->addSeparator();
    // the zoom keys work wherever the focus is in the window, not only on the canvas
    QAction* zoom_in = _make("zoom_in_action_m", "Zoom &In", "Zoom In", "Zoom In (Ctrl++)", QString(), true, false);
    // On many keyboards plus is Shift and the equals key; Ctrl+= lets the user zoom in without
    // holding Shift.
    zoom_in->setShortcuts(with_fallback(QKeySequence::ZoomIn, QKeySequence("Ctrl+=")));
    view->addAction(zoom_in);
    QAction* zoom_out =
        _make("zoom_out_action_m", "Zoom &Out", "Zoom Out", "Zoom Out (Ctrl+-)", QString(), true, false);
    zoom_out->setShortcuts(with_fallback(QKeySequence::ZoomOut, QKeySequence("Ctrl+-")));
    view->addAction(zoom_out);
    QAction* reset_zoom =
        _make("reset_zoom_action_m", "&Actual Size", "Zoom 100%", "Actual Size (Ctrl+0)", QString(), true, false);
    reset_zoom->setShortcut(QKeySequence("Ctrl+0"));
    view->addAction(reset_zoom);
    view->addSeparator();
    view->addAction(_make("arrange_modules_action_m", "&Arrange Modules", "Arrange Modules",
                          "Lay the modules out by their imports", QString(), true, false));
    // Three toggles that differ only in name and text, with one text serving as both tips. They
    // start unchecked, unlike the two panel entries above, and they need a project.
    for (const auto& [field, text, tip] :
         {std::tuple{"overview_action_m", "&Overview", "Show a map of the whole design"},
          std::tuple{"inheritance_lines_action_m", "&Inheritance Lines", "Lines from classes to their bases"},
          std::tuple{"import_lines_action_m", "I&mport Lines", "Lines from modules to the modules they import"}}) {
        QAction* toggle = _make(field, text, tip, tip, QString(), true, false);
        toggle->setCheckable(true);
        view->addAction(toggle);
    }

    QMenu* insert = bar->addMenu("&Insert");
    QMenu* sub = nullptr;
    QString current;
    for (const ItemRow& row : ITEM_ROWS) {
        // A change of name opens the next submenu, with a separator before each but the first. The
        // three "&Modules" rows share one menu, for example, and the fourth row opens "&Classes".
        // A name that came back later would get a second menu.
        if (current != row.submenu) {
            if (sub)
                insert->addSeparator();
            sub = insert->addMenu(row.submenu);
            current = row.submenu;
        }
        const QString tooltip = row.tooltip ? QString(row.tooltip) : entry_point_tip();
        sub->addAction(_make(row.menu_field, row.menu_text, row.status_tip, tooltip, row.icon, true, false));
    }

    QMenu* build = bar->addMenu("&Build");
    QAction* merge = _make("merge_action_m", "&Merge Codes", "Merge Codes", "Merge Codes", "merge.png", true, false);
    merge->setShortcut(QKeySequence("Ctrl+B"));
    build->addAction(merge);
    build->addAction(_make("update_design_action_m", "&Update Design From Files", "Update Design From Files",
                           "Take hand edits of the merged files back into the design", "merge.png", true, false));
    build->addSeparator();
    build->addAction(_make("ai_action_m", "&AI Document Export", "Export Project for AI Analysis",
                           "Export Project Structure for AI (ChatGPT, Claude, etc.)", "ai5.png", true, false));

    QMenu* help = bar->addMenu("&Help");
    help->addAction(_make("about_action_m", "&About Quorvin", QString(), QString(), QString(), false, false));
}

// Meant to run once: a second run would make every action anew under the same names, leaving the
// earlier buttons on the toolbar but out of reach of the lookup by field.
void MainCommands::_main_toolbar() {
    main_toolbar_->addWidget(spacer(main_toolbar_, 5, 5));
    for (const ToolRow& row : TOOL_ROWS) {
        const QString before = row.before;
        // "spacer10" brings a separator as well, after its gap; "separator" brings the line alone.
        if (before == "spacer10") {
            main_toolbar_->addWidget(spacer(main_toolbar_, 10, 10));
            main_toolbar_->addSeparator();
        } else if (before == "separator") {
            main_toolbar_->addSeparator();
        }
        const QString field = row.field;
        // The Move Mode text goes first, then the row's own; a row with neither passes a null
        // string, which _make leaves unset.
        const QString tooltip = field == "move_action" ? move_mode_tip(false)
                                : row.tooltip         ? QString(row.tooltip)
                                                      : QString();
        main_toolbar_->addAction(_make(field, QString(), row.status_tip ? QString(row.status_tip) : QString(), tooltip,
                                       row.icon, row.needs_project, true));
    }
    // live search box, pushed to the right end
    auto* box = new QWidget(main_toolbar_);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    auto* picture = new QLabel(box);
    const QString search_icon = AppPaths::image("live_search.png");
    // Without the image the label stays empty and the search box still works.
    if (!search_icon.isEmpty())
        picture->setPixmap(QPixmap(search_icon).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setFocusPolicy(Qt::NoFocus);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(picture);
    // The input was handed in from outside; from here on the box is its parent, so it is deleted
    // along with the toolbar.
    search_input_->setParent(box);
    search_input_->setPlaceholderText("Search Items...");
    search_input_->setFixedWidth(200);
    search_input_->setStyleSheet("QLineEdit { background-color: #2d2d2d; color: #d4d4d4; border: 1px solid #555;"
                                 " border-radius: 4px; padding: 4px 8px; font-size: 11px; }"
                                 "QLineEdit:focus { border: 1px solid #0078D4; }");
    layout->addWidget(search_input_);
    // Without this filter the input would claim the undo and redo keys whenever it has the focus.
    search_input_->installEventFilter(this);
    // Expanding lets the box take the toolbar's spare width, and the stretch in front of the
    // picture then pushes picture and input to the right edge.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    main_toolbar_->addWidget(box);
}

// Before it tries shortcuts, Qt sends the focused widget a ShortcutOverride, and a widget that
// accepts it gets the key as ordinary input. After typing, Ctrl+Z thus goes to the input and takes
// the typing back; once nothing is left to undo there, the next Ctrl+Z reaches the Undo action of
// the menu. Redo is decided separately in the same way.
bool MainCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_input_ && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The literal key is compared besides the standard one, since the menu adds it where the
        // platform's own list lacks it.
        const bool undo = key->matches(QKeySequence::Undo) || key->keyCombination() == QKeySequence("Ctrl+Z")[0];
        const bool redo = key->matches(QKeySequence::Redo) || key->keyCombination() == QKeySequence("Ctrl+Y")[0] ||
                          key->keyCombination() == QKeySequence("Ctrl+Shift+Z")[0];
        // with nothing typed to take back, the key is the design's undo or redo
        if ((undo && !search_input_->isUndoAvailable()) || (redo && !search_input_->isRedoAvailable())) {
            // Both steps are needed: ignoring leaves the key unclaimed, so that Qt goes on to the
            // shortcuts, and returning true keeps the input from seeing the event and accepting
            // it.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Uses the rows of the Insert menu in the same order, with a gap and a separator where the submenu
// name changes, but not before the first group.
void MainCommands::_item_toolbar() {
    QString current;
    for (const ItemRow& row : ITEM_ROWS) {
        if (!current.isEmpty() && current != row.submenu) {
            item_toolbar_->addWidget(spacer(item_toolbar_, 4, 4));
            item_toolbar_->addSeparator();
        }
        current = row.submenu;
        const QString field = row.toolbar_field;
        // The entry point's button has a status text of its own, chosen by field name; the menu
        // shows the one in the row.
        const QString status = field == "entry_point_action"
                                   ? QString("Add Module Entry Point - Must be the LAST item in the tree")
                                   : QString(row.status_tip);
        const QString tooltip = row.tooltip ? QString(row.tooltip) : entry_point_tip();
        item_toolbar_->addAction(_make(field, QString(), status, tooltip, row.icon, true, true));
    }
}

// Actions start out enabled, so this has to be called after the menus and toolbars are built, and
// again whenever the project state changes. The item toolbar is switched as a whole too, besides
// its single actions.
void MainCommands::set_project_commands_enabled(bool enabled) {
    for (const QString& field : project_fields_)
        if (QAction* a = actions_.value(field))
            a->setEnabled(enabled);
    item_toolbar_->setEnabled(enabled);
}

// Any name other than "dark" selects the plain icons.
void MainCommands::theme_icon_setting(const QString& theme) {
    for (auto it = toolbar_icons_.constBegin(); it != toolbar_icons_.constEnd(); ++it) {
        QIcon icon;
        // For the dark theme "save.png" is looked up as "d_save.png". If there is no such image
        // the plain file is used, and if that is missing too the action keeps the icon it has.
        if (theme == "dark")
            icon = _icon("d_" + it.value());
        if (icon.isNull())
            icon = _icon(it.value());
        // The lookup needs no null test, because _make enters a field in the icon list only
        // together with its action.
        if (!icon.isNull())
            actions_.value(it.key())->setIcon(icon);
    }
}

