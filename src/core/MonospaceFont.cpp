/*
 * Builds a font from an ordered family list, the requested one first, from which Qt takes what the
 * machine has.
 */
#include "core/MonospaceFont.h"

#include <QStringList>

namespace MonospaceFont {

QFont make(const QString& family, qreal point_size) {
    QFont font;
    QStringList families;
    if (!family.isEmpty())
        families << family;
    families << "Consolas"
             << "DejaVu Sans Mono"
             << "Noto Sans Mono"
             << "Liberation Mono"
             << "Ubuntu Mono"
             << "Menlo"
             << "Courier New"
             << "monospace";
    // The first occurrence is kept, so a requested Menlo stays in front.
    families.removeDuplicates();
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    // Zero or less keeps the default size.
    if (point_size > 0)
        font.setPointSizeF(point_size);
    return font;
}

} // namespace MonospaceFont
