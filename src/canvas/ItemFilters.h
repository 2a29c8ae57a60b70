#pragma once

#include <QString>

#include <functional>

class BaseItem;
class DesignScene;

// Title search and the red-flag and to-do filters: they only mark items as matched or
// not (unmatched items are drawn blank) and open the folds above the matches.
class ItemFilters {
public:
    int filter_items_by_title(DesignScene& scene, const QString& text);
    int toggle_red_flag_filter(DesignScene& scene);
    int toggle_todo_filter(DesignScene& scene);

private:
    static int show_all(DesignScene& scene);
    static int mark(DesignScene& scene, const std::function<bool(const BaseItem*)>& matches);

    bool red_flag_on_ = false;
    bool todo_on_ = false;
};
