#pragma once

#include <QByteArray>
#include <QString>

// The first line the Python helper writes, before any answer: {"quorvin_helper": N}, N the
// protocol both sides speak. An interpreter that prints anything else (a banner, a prompt,
// an older helper) is named as soon as its first bytes arrive, not when a request times out.
namespace HelperGreeting {

constexpr int PROTOCOL = 1;

// Why `start` (what the helper has written so far, maybe without a line end yet) cannot
// begin with the greeting; "" when it still can. `line_done` tells whether `start` is the
// whole first line.
QString problem(const QByteArray& start, bool line_done, const QString& program);

} // namespace HelperGreeting
