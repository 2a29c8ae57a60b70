#pragma once

#include <QFont>
#include <QString>

// The stored font names default to "Consolas", which most Linux machines lack; without a
// fallback list fontconfig would substitute a proportional face.
namespace MonospaceFont {
// `family` when the machine has it, else the first monospace face it has.
QFont make(const QString& family, qreal point_size);
} // namespace MonospaceFont
