import os


class AppError(Exception): pass

class Box:
    size = 0

    def width(self): return 1  # fixed

    def height(self):
        return 2