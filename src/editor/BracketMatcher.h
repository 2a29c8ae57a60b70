#pragma once

class QTextDocument;

// Finds the bracket that matches the one beside the cursor, passing over brackets in
// strings and comments (as the highlighter coloured them). The search looks at most
// `max_distance` characters away, so a keystroke in a large text stays cheap.
class BracketMatcher {
public:
    struct Match {
        int bracket = -1; // position of the bracket beside the cursor, -1: none
        int partner = -1; // position of its partner, -1: unmatched
    };
    static constexpr int max_distance = 20000;

    // The bracket right of `cursor` is tried first, then the one left of it.
    static Match at(const QTextDocument* document, int cursor);
};
