"""Points and distances."""
import math
from dataclasses import dataclass

ORIGIN_NAME = "origin"


def distance(a, b):
    """Euclidean distance of two points."""
    return math.hypot(a.x - b.x, a.y - b.y)


def pairs(points):
    # every neighbouring pair, closing the loop
    for i, p in enumerate(points):
        yield p, points[(i + 1) % len(points)]


@dataclass(frozen=True)
class Point:
    x: float = 0.0
    y: float = 0.0

    def moved(self, dx, dy):
        return Point(self.x + dx, self.y + dy)

    @classmethod
    def origin(cls):
        return cls()


ORIGIN = Point.origin()
