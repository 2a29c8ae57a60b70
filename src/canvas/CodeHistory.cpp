/*
 * Keeps a short list of code texts per item id; stepping back drops the newest but leaves the last
 * remaining one in place.
 */
#include "canvas/CodeHistory.h"

void CodeHistory::add(const QString& item_id, const QString& code) {
    QStringList& list = versions_[item_id];
    if (!list.isEmpty() && list.back() == code)
        return;
    list.append(code);
    while (list.size() > MAX_VERSIONS)
        list.removeFirst();
}

QString CodeHistory::step_back(const QString& item_id) {
    QStringList& list = versions_[item_id];
    if (list.size() < 2)
        return list.isEmpty() ? QString() : list.back();
    list.removeLast();
    return list.back();
}
