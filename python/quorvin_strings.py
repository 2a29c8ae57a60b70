"""Readings of string literals that only this interpreter's own tables give exactly."""

import codecs


def character_names(params):
    """The character each name of a \\N{...} escape stands for, as a literal reads it
    (None for a name this Python does not know)."""
    characters = []
    for name in params.get("names") or []:
        try:
            escape = b"\\N{" + str(name).encode("ascii") + b"}"
            characters.append(codecs.decode(escape, "unicode_escape"))
        except (UnicodeError, ValueError):
            characters.append(None)
    return {"characters": characters}


METHODS = {"character_names": character_names}
