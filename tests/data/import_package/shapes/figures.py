"""Figures built from points."""
import enum
import functools
import math

from . import geometry
from .geometry import Point, pairs


def logged(func):
    @functools.wraps(func)
    def wrapper(*args, **kwargs):
        wrapper.calls += 1
        return func(*args, **kwargs)
    wrapper.calls = 0
    return wrapper


class Kind(enum.Enum):
    ROUND = "round"
    ANGULAR = "angular"


class ShapeError(ValueError):
    """Raised for a figure that cannot exist."""


class Figure:
    kind = None

    def __init__(self, name):
        self._name = name

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        if not value:
            raise ShapeError("a figure needs a name")
        self._name = value

    def __repr__(self):
        return "%s(%r)" % (type(self).__name__, self._name)

    @staticmethod
    def unit():
        return 1.0

    class Style:
        colour = "black"

        def describe(self):
            return "drawn in " + self.colour


class Circle(Figure):
    kind = Kind.ROUND

    def __init__(self, centre, radius, name="circle"):
        super().__init__(name)
        if radius <= 0:
            raise ShapeError("radius must be positive")
        self.centre = centre
        self.radius = radius

    @logged
    def area(self):
        return math.pi * self.radius ** 2


class Polygon(Figure):
    kind = Kind.ANGULAR

    def __init__(self, *points, name="polygon"):
        super().__init__(name)
        self.points = list(points)

    def perimeter(self):
        return sum(geometry.distance(a, b) for a, b in pairs(self.points))


UNIT_SQUARE = Polygon(Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1), name="square")
