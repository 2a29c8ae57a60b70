#pragma once

#include <QStringList>

class QTextStream;

// quorvin-cli import: Python files and packages into a design.
int import_sources(const QStringList& args, QTextStream& out, QTextStream& err);
// quorvin-cli sync: hand edits of merged files back into the design.
int sync_design(const QStringList& args, QTextStream& out, QTextStream& err);
