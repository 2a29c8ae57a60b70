#!/usr/bin/env python3
"""Reference for `quorvin --profile-open`: a minimal PyQt6 program that json-loads a
project file and shows one rectangle and one text per item record in a graphics view,
timed the same way (from the start of the process until the first paint is done and
the event loop is idle). A benchmark reference only; see bench/compare.sh."""
import json
import sys
import time

START = time.perf_counter()

from PyQt6.QtCore import QEvent, QObject, QTimer  # noqa: E402
from PyQt6.QtGui import QColor  # noqa: E402
from PyQt6.QtWidgets import QApplication, QGraphicsScene, QGraphicsView  # noqa: E402


class FirstPaint(QObject):
    def __init__(self, count):
        super().__init__()
        self.count = count
        self.painted = False

    def eventFilter(self, watched, event):
        if event.type() == QEvent.Type.Paint and not self.painted:
            self.painted = True
            QTimer.singleShot(0, self.done)
        return False

    def done(self):
        ms = (time.perf_counter() - START) * 1000
        print(f"opened {self.count} items in {ms:.0f} ms")
        sys.stdout.flush()
        QApplication.exit(0)


def main():
    app = QApplication(sys.argv)
    view = QGraphicsView()
    view.resize(1600, 1000)
    view.show()
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
    scene = QGraphicsScene()
    fill = QColor("#6495ED")
    for record in doc.get("items", []):
        x, y = record.get("x", 0), record.get("y", 0)
        scene.addRect(x, y, 200, 42, brush=fill)
        scene.addSimpleText(record.get("title", "")).setPos(x + 41, y + 12)
    view.setScene(scene)
    watcher = FirstPaint(len(doc.get("items", [])))
    view.viewport().installEventFilter(watcher)
    view.viewport().update()
    return app.exec()


if __name__ == "__main__":
    sys.exit(main())
