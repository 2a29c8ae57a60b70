"""Shapes: a small package whose modules import each other."""
from .geometry import Point, distance
from .figures import Circle, Polygon, Kind

__all__ = ["Point", "distance", "Circle", "Polygon", "Kind", "registry"]

registry = {}


def register(cls):
    registry[cls.__name__] = cls
    return cls


for _figure in (Circle, Polygon):
    register(_figure)
