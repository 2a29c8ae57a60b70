#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// Icons of assets/image rendered once per file and pixel size, so painting an item
// never reads or parses a file. A missing or unreadable file draws nothing.
class IconCache {
public:
    // Draws the icon `file_name` into `target` (item coordinates), rendered at the
    // painter's current scale so it stays crisp when zoomed.
    static void draw(QPainter* painter, const QRectF& target, const QString& file_name);
    // True when the file exists and could be read.
    static bool available(const QString& file_name);
    static void clear();

    struct Source;

private:
    static const Source* source(const QString& file_name);
    static QPixmap pixmap(const QString& file_name, int pixels);
};
