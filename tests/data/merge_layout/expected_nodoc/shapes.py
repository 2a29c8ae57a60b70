import os


def area(r):
    return r * r

class Circle:
    radius = 1

    def grow(self):
        self.radius += 1