/*
 * Ties the names of the window's commands to the operations they run on the main window, the
 * canvas view and the scene. A triggered command reaches a lambda stored in `w.commands`, and the
 * lambda forwards to one method. The first function needs only the window; the second captures one
 * design's view and scene by pointer, so it has to run again for a new design before its commands
 * are used there. It also applies the current state of the checkable view commands to the canvas
 * it is given.
 */
#include "app/WindowCommandBindings.h"

#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/OverviewCommands.h"
#include "app/PythonSourceCommands.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"

#include <functional>

// The lambdas hold a reference to the window, so it must outlive its command table. Names that
// differ only by `_m` may run different methods: `load_m` calls `load_data` while `load` calls
// `close_open`, so such a pair cannot be folded into one binding.
void WindowCommandBindings::bind_window_commands(MainWindow& w) {
    w.commands->bind("new_proj_menu_action", [&w] { w.define_project_structure(); });
    w.commands->bind("new_proj_action", [&w] { w.define_project_structure(); });
    w.commands->bind("new_oop_action_m", [&w] { w.new_project(); });
    w.commands->bind("new_oop_action", [&w] { w.close_new_project(); });
    w.commands->bind("load_m", [&w] { w.load_data(); });
    w.commands->bind("load", [&w] { w.close_open(); });
    w.commands->bind("settings_action_m", [&w] { w.open_settings(); });
    w.commands->bind("exit_action_m", [&w] { w.close(); });
    w.commands->bind("toggle_inspector_action_m", [&w] { w.toggle_inspector_dock(); });
    w.commands->bind("toggle_fileexplorer_action_m", [&w] { w.toggle_file_dock(); });
    w.commands->bind("about_action_m", [&w] { w.show_about(); });
}

// Both references must stay valid as long as these bindings can be triggered, since nothing here
// owns the view or the scene or unbinds a command when they go.
void WindowCommandBindings::bind_project_commands(MainWindow& w, CanvasView& view, DesignScene& scene) {
    // The lambdas below copy these pointers, so they no longer depend on this function's own
    // variables once it has returned.
    CanvasView* v = &view;
    DesignScene* s = &scene;
    MainWindow* window = &w;
    // Gives one operation to several names: {"save_m", "save"} ends in two `bind` calls with the
    // same `op`. The helper itself is used only during this call.
    auto bind = [&w](std::initializer_list<const char*> fields, std::function<void()> op) {
        for (const char* f : fields)
            w.commands->bind(f, op);
    };
    bind({"save_m", "save"}, [window] { window->save_data(); });
    bind({"save_as_m", "save_as"}, [window] { window->save_as_data(); });
    // The two undo names run different window methods, so they are bound apart instead of sharing
    // one list.
    bind({"undo_action_m"}, [window] { window->do_undo(); });
    bind({"undo_action"}, [window] { window->undo_delete(); });
    bind({"redo_action_m"}, [window] { window->redo(); });
    bind({"merge_action_m", "merge_action"}, [window] { window->send_code_for_merging(true); });
    bind({"pure_merge_action"}, [window] { window->send_code_for_merging(false); });
    bind({"import_python_action_m"}, [window, s] { PythonSourceCommands::import_python_code(window, s); });
    // Saving is handed over as a callback, and its result goes back to the update, which can thus
    // learn how the save went. The inner lambda copies `window` because it may be called after the
    // outer one's captures are out of reach.
    bind({"update_design_action_m"},
         [window, s] { PythonSourceCommands::update_design_from_files(window, s, [window] { return window->save_data(); }); });
    bind({"ai_action_m", "ai_action"}, [s] { s->ai_export(); });
    bind({"zoom_to_fit_action"}, [v] { v->zoom_to_fit(); });
    bind({"zoom_in_action_m"}, [v] { v->step_zoom(true); });
    bind({"zoom_out_action_m"}, [v] { v->step_zoom(false); });
    bind({"reset_zoom_action_m"}, [v] { v->reset_zoom(); });
    bind({"arrange_modules_action_m"}, [v] { OverviewCommands::arrange_modules(*v); });
    bind({"export_picture_action_m"}, [window, v] { OverviewCommands::export_picture(window, *v); });
    // The checked state is read when the lambda runs, not when it is bound, so the same lambda
    // serves a later toggle and the first call below.
    auto overview = [window, v] {
        OverviewCommands::show_overview(*v, window->commands->action("overview_action_m")->isChecked());
    };
    // One lambda serves both line commands: whichever is toggled, the two actions are passed
    // together and the canvas gets the full picture.
    auto relation_lines = [window, v] {
        OverviewCommands::show_relation_lines(*v, window->commands->action("inheritance_lines_action_m"),
                                              window->commands->action("import_lines_action_m"));
    };
    bind({"overview_action_m"}, overview);
    bind({"inheritance_lines_action_m", "import_lines_action_m"}, relation_lines);
    overview(); // a new canvas shows what the View menu says
    relation_lines();
    bind({"connection_action_m", "connection_action"}, [v] { v->start_connection_mode(); });
    bind({"move_action_m", "move_action"}, [v] { v->activate_move_mode(); });
    bind({"move_up_action_m", "move_up_action"}, [s] { s->move_item_up(); });
    bind({"move_down_action_m", "move_down_action"}, [s] { s->move_item_down(); });
    bind({"hide_datum_action_m", "hide_datum_action"}, [s] { s->clear_all_datums(); });
    bind({"copy_action_m"}, [v] { v->copy_selection(); });
    bind({"paste_action_m"}, [v] { v->paste_selection(); });
    bind({"close_project_m"}, [window] { window->close_project(); });
    bind({"test_line_number_action"}, [s] { s->find_signature_line_number(); });
    bind({"todolist_filter_action"}, [s] { s->toggle_todo_filter(); });
    bind({"flag_filter_action"}, [s] { s->toggle_red_flag_filter(); });
    bind({"fold_selected_action"}, [s] { s->fold_selected(); });
    bind({"unfold_selected_action"}, [s] { s->unfold_selected(); });
    bind({"fold_class_action"}, [s] { s->fold_to_class_level(); });
    bind({"fold_all_action"}, [s] { s->fold_all(); });
    bind({"unfold_all_action"}, [s] { s->unfold_all(); });
    // analysis, isolation, filters and variables arrive with their own panels
    bind({"run_command_action"}, [window] { window->set_terminal_command_from_file(); });
    bind({"run_action"}, [window] { window->run_project(); });
    bind({"var_inspector_action_m", "var_inspector_action"}, [s] { s->var_inspector(); });
    bind({"datum_action_m", "datum_connection_action"}, [s] { s->analyze_connections_in_window(); });
    bind({"isolation_action_m", "isolation_action"}, [s] { s->find_item_for_isolating(); });
    bind({"unisolation_action_m", "unisolation_action"}, [s] { s->unisolate_items(); });
    // Built on the first call and shared by later designs, which is fine because it holds only
    // command names and kind names, nothing that belongs to one design.
    static const QList<std::pair<const char*, const char*>> kinds = {
        {"module_action", "Module"},           {"test_module_action", "Test Module"},
        {"entry_point_action", "Entry Point"}, {"class_action", "Class"},
        {"abstract_class_action", "Abstract"}, {"mixin_class_action", "Mixin"},
        {"data_class_action", "Dataclass"},    {"exception_class_action", "Exception"},
        {"enum_class_action", "Enum"},         {"nested_class_action", "Nested Class"},
        {"descriptor_action", "Descriptor"},   {"method", "Method"},
        {"magic_method", "Magic Method"},      {"static_method", "Static Method"},
        {"class_method", "Class Method"},      {"property_item", "Property"},
        {"function_action", "Function"},       {"async_function_action", "Async Function"},
        {"generator_action", "Generator"},     {"decorator_action", "Decorator"},
    };
    for (const auto& [field, kind] : kinds) {
        // The operation keeps its own string for the kind, so it does not refer to the loop's
        // variables after the loop has moved on.
        const QString k = kind;
        auto op = [s, k] { s->create_item_of_kind(k); };
        w.commands->bind(field, op);
        // The second name is derived, so an entry lists only the plain one: `class_action` also
        // binds `class_action_m`, and `method` also binds `method_m`. Both must exist as commands
        // under exactly these names.
        w.commands->bind(QString(field) + "_m", op);
    }
}

