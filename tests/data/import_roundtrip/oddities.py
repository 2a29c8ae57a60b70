"""Ways of writing Python that a design must keep as they are.

>>> Money(2) + Money(3)
Money(5)
"""
import cmd
import operator

USAGE = __doc__.splitlines()[0]


# one line, going on below
def _pick(c): return c or \
    "empty"


def _fallbacks(op):
    def forward(a, b):
        return Money(op(a.cents, b.cents))
    return forward


class Money:
    """Cents, added and compared."""

    def __init__(self, cents):
        self.cents = cents

    def __repr__(self):
        return "Money(%d)" % self.cents

    __str__ = __repr__

    def _get_euros(self):
        return self.cents / 100
    euros = property(_get_euros)

    __add__ = _fallbacks(operator.add)
    __radd__ = __add__

    def __eq__(self, other):
        return self.cents == other.cents


class Shell(cmd.Cmd):
    def do_nothing(self, arg):
        # a body of comments and pass alone
        pass

    def do_greet(self, arg):
        """Say hello."""
        print("hello", _pick(arg))
    # the last lines of the file
