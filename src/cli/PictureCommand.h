#pragma once

#include <QStringList>

class QTextStream;

// quorvin-cli picture: the design drawn as the canvas shows it, into an SVG or PNG file.
int picture_command(const QStringList& args, QTextStream& out, QTextStream& err);

extern const char* const PICTURE_HELP;
