#pragma once

#include <QString>

class BaseItem;

// The rich-text tooltip of a code item; every value from the design is HTML-escaped.
class ItemTooltip {
public:
    static QString build(const BaseItem& item);
};
