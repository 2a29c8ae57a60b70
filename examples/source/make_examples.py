#!/usr/bin/env python3
"""Writes the example designs (examples/<name>/<name>.oop).

Regenerate with `python3 examples/source/make_examples.py`; then open each file once in
Quorvin and save it, so the file is exactly what the application writes.
"""
import hashlib
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

BADGES = {
    "Module": "M", "Test Module": "TM", "Entry Point": "EP", "Class": "C", "Abstract": "AC",
    "Mixin": "MC", "Dataclass": "DC", "Exception": "XC", "Enum": "EC", "Descriptor": "D",
    "Nested Class": "NC", "Method": "m", "Static Method": "Sm", "Class Method": "Cm",
    "Magic Method": "Mm", "Property": "Pr", "Function": "F", "Async Function": "SF",
    "Generator": "G", "Decorator": "De",
}
COLORS = {
    "Module": "#b35049", "Entry Point": "#47201d", "Test Module": "#823b35", "Class": "#6495ed",
    "Abstract": "#4682b4", "Mixin": "#4169e1", "Dataclass": "#1e90ff", "Exception": "#0064c8",
    "Enum": "#191970", "Nested Class": "#4876ff", "Descriptor": "#0050a0", "Method": "#388e3c",
    "Static Method": "#1b5e20", "Class Method": "#8bc34a", "Magic Method": "#009679",
    "Property": "#9c27b0", "Function": "#d1c4ff", "Async Function": "#b39ddb",
    "Generator": "#9575cd", "Decorator": "#7e57c2",
}
STAMP = "Sunday | 20 December 2026 | 10:00:00"


class Node:
    def __init__(self, kind, title, code, docstring="", children=(), **extra):
        self.kind, self.title, self.code, self.docstring = kind, title, code, docstring
        self.children = list(children)
        self.extra = extra


def ident(seed):
    return hashlib.sha256(seed.encode()).hexdigest()[:6]


def records(root, x, y, project):
    out = []
    root_id = ident(project + "/" + root.title)

    def visit(node, parent, path_prefix, item_id, px, py, depth):
        path = "/" if parent is None else (path_prefix + "/" + item_id if depth > 1 else "/" + item_id)
        rec = {
            "item_id": item_id, "created_at": STAMP, "author": "Quorvin examples",
            "item_lock": False, "item_type": node.kind, "title": node.title, "revision": "1.0",
            "item_tag": node.extra.get("tag", ""), "docstring": node.docstring, "code": node.code,
            "todo_list": node.extra.get("todo", []), "parent_id": parent, "path": path,
            "item_suppress": False, "item_modifire": node.extra.get("modifier", ""), "line": 0,
            "module_id": root_id, "g_flag": False, "r_flag": False, "is_folded": node.extra.get("folded", False),
            "x": float(px), "y": float(py), "color": COLORS[node.kind], "comment": node.extra.get("comment", ""),
            "icon_text": BADGES[node.kind],
        }
        out.append(rec)
        cy = 47
        for child in node.children:
            cid = ident(project + "/" + item_id + "/" + child.title + child.kind)
            h = visit(child, item_id, path, cid, 25, cy, depth + 1)
            cy += h + 5
        return 42 if node.extra.get("folded") or not node.children else cy - 5

    visit(root, None, "", root_id, x, y, 0)
    return out


def write(project, modules):
    items = []
    for i, module in enumerate(modules):
        items += records(module, 60 + i * 300, 60, project)
    items.sort(key=lambda r: (len(r["path"]), r["y"]))
    doc = {"items": items, "connections_list": []}
    folder = os.path.join(ROOT, project)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, project + ".oop"), "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, indent=4, ensure_ascii=True))


def shapes():
    m = lambda kind, title, code, doc="", **kw: Node(kind, title, code, doc, **kw)
    module = Node("Module", "shapes", "import functools\nimport json\nimport math\n"
                  "from abc import ABC, abstractmethod\nfrom dataclasses import dataclass\nfrom enum import Enum\n",
                  "Geometric shapes with areas and perimeters.", [
        m("Decorator", "log_call", "def log_call(func):\n    @functools.wraps(func)\n    def wrapper(*args, **kwargs):\n"
          "        wrapper.calls += 1\n        return func(*args, **kwargs)\n    wrapper.calls = 0\n    return wrapper\n",
          "Counts how often the wrapped function is called."),
        m("Function", "total_area", "@log_call\ndef total_area(shapes):\n    return sum(s.area() for s in shapes)\n",
          "Sum of the areas of the given shapes."),
        m("Generator", "iter_areas", "def iter_areas(shapes):\n    for shape in shapes:\n        yield shape.area()\n",
          "Yields the area of each shape in turn."),
        m("Async Function", "area_async", "async def area_async(shape):\n    return shape.area()\n",
          "Area computed in a coroutine."),
        Node("Enum", "Color", "class Color(Enum):\n    RED = \"red\"\n    GREEN = \"green\"\n    BLUE = \"blue\"\n",
             "Fill colours a shape can have."),
        Node("Exception", "ShapeError", "class ShapeError(ValueError):\n    pass\n",
             "Raised when a shape gets a dimension that is not positive."),
        Node("Descriptor", "Positive", "class Positive:\n    pass\n", "Attribute that only accepts positive numbers.", [
            m("Magic Method", "__set_name__", "def __set_name__(self, owner, name):\n    self.name = \"_\" + name\n"),
            m("Magic Method", "__get__", "def __get__(self, obj, objtype=None):\n    if obj is None:\n        return self\n"
              "    return getattr(obj, self.name)\n"),
            m("Magic Method", "__set__", "def __set__(self, obj, value):\n    if value <= 0:\n"
              "        raise ShapeError(f\"{self.name[1:]} must be positive, not {value}\")\n"
              "    setattr(obj, self.name, value)\n"),
        ]),
        Node("Mixin", "JsonMixin", "class JsonMixin:\n    pass\n", "Adds a JSON summary to a shape.", [
            m("Method", "to_json", "def to_json(self):\n    return json.dumps({\"name\": self.name, \"area\": round(self.area(), 6)})\n"),
        ]),
        Node("Dataclass", "Point", "@dataclass\nclass Point:\n    x: float = 0.0\n    y: float = 0.0\n",
             "A point in the plane.", [
            m("Method", "distance_to", "def distance_to(self, other):\n    return math.hypot(self.x - other.x, self.y - other.y)\n"),
        ]),
        Node("Abstract", "Shape", "class Shape(ABC):\n    sides = 0\n", "Base of every shape.", [
            m("Magic Method", "__init__", "def __init__(self, color=Color.RED):\n    self.color = color\n"),
            m("Method", "area", "@abstractmethod\ndef area(self):\n    raise NotImplementedError\n", "Area of the shape."),
            m("Method", "perimeter", "@abstractmethod\ndef perimeter(self):\n    raise NotImplementedError\n"),
            m("Property", "name", "@property\ndef name(self):\n    return type(self).__name__.lower()\n",
              "Lower-case class name."),
            m("Magic Method", "__repr__", "def __repr__(self):\n    return f\"{type(self).__name__}(area={self.area():.2f})\"\n"),
        ], modifier="parent"),
        Node("Class", "Circle", "class Circle(JsonMixin, Shape):\n    sides = 0\n", "A circle given by its radius.", [
            m("Magic Method", "__init__", "def __init__(self, radius, color=Color.RED):\n    super().__init__(color)\n"
              "    if not Circle.is_valid_radius(radius):\n        raise ShapeError(\"radius must be positive\")\n"
              "    self.radius = radius\n"),
            m("Method", "area", "def area(self):\n    return math.pi * self.radius ** 2\n"),
            m("Method", "perimeter", "def perimeter(self):\n    return 2 * math.pi * self.radius\n"),
            m("Class Method", "from_diameter", "@classmethod\ndef from_diameter(cls, diameter):\n    return cls(diameter / 2)\n"),
            m("Static Method", "is_valid_radius", "@staticmethod\ndef is_valid_radius(radius):\n    return radius > 0\n"),
        ]),
        Node("Class", "Rectangle", "class Rectangle(JsonMixin, Shape):\n    sides = 4\n    width = Positive()\n    height = Positive()\n",
             "A rectangle given by width and height.", [
            Node("Nested Class", "Units", "class Units:\n    LENGTH = \"cm\"\n    AREA = \"cm2\"\n", "Units the sizes are given in."),
            m("Magic Method", "__init__", "def __init__(self, width, height, color=Color.BLUE):\n"
              "    super().__init__(color)\n    self.width = width\n    self.height = height\n"),
            m("Method", "area", "def area(self):\n    return self.width * self.height\n"),
            m("Method", "perimeter", "def perimeter(self):\n    return 2 * (self.width + self.height)\n"),
        ], modifier="parent"),
        Node("Class", "Square", "class Square(Rectangle):\n    pass\n", "A rectangle with equal sides.", [
            m("Magic Method", "__init__", "def __init__(self, side, color=Color.GREEN):\n    super().__init__(side, side, color)\n"),
        ], todo=[["Add a rotate() method", "Low", "Open"]]),
        Node("Entry Point", "Entry Point", "if __name__ == \"__main__\":\n    shapes = [Circle(1.0), Square(2.0)]\n"
             "    for shape in shapes:\n        print(shape, shape.to_json())\n    print(\"total\", total_area(shapes))\n"),
    ])
    tests = Node("Test Module", "test_shapes", "import asyncio\nimport json\nimport unittest\n\n"
                 "from shapes import (Circle, Color, Point, Rectangle, ShapeError, Square, area_async,\n"
                 "                    iter_areas, total_area)\n", "Unit tests of the shapes module.", [
        Node("Class", "TestShapes", "class TestShapes(unittest.TestCase):\n    pass\n", "", [
            m("Method", "test_circle_area", "def test_circle_area(self):\n    self.assertAlmostEqual(Circle(2).area(), 12.566370614359172)\n"),
            m("Method", "test_from_diameter", "def test_from_diameter(self):\n    self.assertEqual(Circle.from_diameter(4).radius, 2)\n"),
            m("Method", "test_invalid_radius", "def test_invalid_radius(self):\n    with self.assertRaises(ShapeError):\n        Circle(0)\n"),
            m("Method", "test_square_is_rectangle", "def test_square_is_rectangle(self):\n    square = Square(3)\n"
              "    self.assertIsInstance(square, Rectangle)\n    self.assertEqual(square.area(), 9)\n"
              "    self.assertEqual(square.perimeter(), 12)\n    self.assertEqual(square.color, Color.GREEN)\n"),
            m("Method", "test_descriptor_rejects_negative", "def test_descriptor_rejects_negative(self):\n"
              "    with self.assertRaises(ShapeError):\n        Rectangle(-1, 2)\n"),
            m("Method", "test_total_area_counts_calls", "def test_total_area_counts_calls(self):\n"
              "    before = total_area.calls\n    self.assertEqual(total_area([Square(1), Square(2)]), 5)\n"
              "    self.assertEqual(total_area.calls, before + 1)\n"),
            m("Method", "test_iter_areas", "def test_iter_areas(self):\n    self.assertEqual(list(iter_areas([Square(1), Rectangle(2, 3)])), [1, 6])\n"),
            m("Method", "test_area_async", "def test_area_async(self):\n    self.assertEqual(asyncio.run(area_async(Square(2))), 4)\n"),
            m("Method", "test_point_distance", "def test_point_distance(self):\n    self.assertEqual(Point(0, 0).distance_to(Point(3, 4)), 5.0)\n"),
            m("Method", "test_json_and_name", "def test_json_and_name(self):\n    data = json.loads(Square(2).to_json())\n"
              "    self.assertEqual(data, {\"name\": \"square\", \"area\": 4})\n    self.assertEqual(Rectangle.Units.LENGTH, \"cm\")\n"),
        ]),
        Node("Entry Point", "Entry Point", "if __name__ == \"__main__\":\n    unittest.main()\n"),
    ])
    write("shapes", [module, tests])


def inventory():
    m = lambda kind, title, code, doc="", **kw: Node(kind, title, code, doc, **kw)
    module = Node("Module", "inventory", "from dataclasses import dataclass\n",
                  "A small stock keeping model.", [
        m("Function", "format_price", "def format_price(cents):\n    return f\"{cents // 100}.{cents % 100:02d}\"\n",
          "Cents as a price text."),
        m("Generator", "low_stock", "def low_stock(inventory, limit=2):\n    for sku, count in sorted(inventory.counts.items()):\n"
          "        if count <= limit:\n            yield sku\n", "SKUs at or below the limit."),
        Node("Exception", "OutOfStock", "class OutOfStock(Exception):\n    pass\n", "Raised when more is taken than is there."),
        Node("Dataclass", "Product", "@dataclass(frozen=True)\nclass Product:\n    sku: str\n    name: str\n    price_cents: int\n",
             "A product that can be stocked."),
        Node("Class", "Inventory", "class Inventory:\n    pass\n", "Counts of products by SKU.", [
            m("Magic Method", "__init__", "def __init__(self):\n    self.products = {}\n    self.counts = {}\n"),
            m("Method", "add", "def add(self, product, count=1):\n    self.products[product.sku] = product\n"
              "    self.counts[product.sku] = self.counts.get(product.sku, 0) + count\n"),
            m("Method", "take", "def take(self, sku, count=1):\n    if self.counts.get(sku, 0) < count:\n"
              "        raise OutOfStock(sku)\n    self.counts[sku] -= count\n"),
            m("Property", "value_cents", "@property\ndef value_cents(self):\n"
              "    return sum(self.products[s].price_cents * n for s, n in self.counts.items())\n"),
            m("Magic Method", "__len__", "def __len__(self):\n    return sum(self.counts.values())\n"),
        ]),
    ])
    tests = Node("Test Module", "test_inventory", "import unittest\n\n"
                 "from inventory import Inventory, OutOfStock, Product, format_price, low_stock\n", "", [
        Node("Class", "TestInventory", "class TestInventory(unittest.TestCase):\n    pass\n", "", [
            m("Method", "setUp", "def setUp(self):\n    self.inv = Inventory()\n    self.inv.add(Product(\"a1\", \"Pen\", 150), 3)\n"
              "    self.inv.add(Product(\"b2\", \"Pad\", 420), 1)\n"),
            m("Method", "test_value_and_len", "def test_value_and_len(self):\n    self.assertEqual(self.inv.value_cents, 870)\n"
              "    self.assertEqual(len(self.inv), 4)\n"),
            m("Method", "test_take_too_many", "def test_take_too_many(self):\n    with self.assertRaises(OutOfStock):\n"
              "        self.inv.take(\"b2\", 2)\n"),
            m("Method", "test_low_stock", "def test_low_stock(self):\n    self.assertEqual(list(low_stock(self.inv)), [\"b2\"])\n"),
            m("Method", "test_format_price", "def test_format_price(self):\n    self.assertEqual(format_price(870), \"8.70\")\n"),
        ]),
        Node("Entry Point", "Entry Point", "if __name__ == \"__main__\":\n    unittest.main()\n"),
    ])
    write("inventory", [module, tests])


if __name__ == "__main__":
    shapes()
    inventory()
