import math


def pair(a,
         b):  # two of them
    return a, b

class Circle:  # round
    r = 1

    @property

    def area(self):  # lazily
        return math.pi * self.r ** 2