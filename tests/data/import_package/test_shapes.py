import unittest

import shapes
from shapes import figures, geometry


class ShapesTest(unittest.TestCase):
    def test_modules_come_from_the_merged_package(self):
        import os
        self.assertEqual(os.path.dirname(shapes.__file__), os.path.dirname(figures.__file__))
        self.assertIn(os.environ["MERGED_PACKAGE"], shapes.__file__)

    def test_geometry(self):
        self.assertEqual(geometry.distance(geometry.Point(0, 0), geometry.Point(3, 4)), 5.0)
        self.assertEqual(geometry.ORIGIN, geometry.Point(0.0, 0.0))
        self.assertEqual(list(geometry.pairs([1, 2])), [(1, 2), (2, 1)])

    def test_figures(self):
        self.assertAlmostEqual(figures.UNIT_SQUARE.perimeter(), 4.0)
        circle = shapes.Circle(shapes.Point(), 1)
        self.assertAlmostEqual(circle.area(), 3.14159, places=4)
        self.assertEqual(figures.Circle.area.calls, 1)
        self.assertIs(circle.kind, shapes.Kind.ROUND)
        with self.assertRaises(figures.ShapeError):
            circle.name = ""
        self.assertEqual(repr(circle), "Circle('circle')")
        self.assertEqual(figures.Figure.Style().describe(), "drawn in black")
        self.assertEqual(figures.Figure.unit(), 1.0)

    def test_package_registry(self):
        self.assertEqual(sorted(shapes.registry), ["Circle", "Polygon"])


if __name__ == "__main__":
    unittest.main()
