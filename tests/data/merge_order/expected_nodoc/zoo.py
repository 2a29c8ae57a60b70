import math
from typing import Any


async def fetch(url):
    # not yet
    pass

@staticmethod
@cache

def helper(a,
           b):
    return a + b

class Pen(Base):
    '''A pen.'''
    size = 3

    class Gate:
        open = False

        def swing(self):
            self.open = not self.open

    class Skipped:
        pass

    def feed(self, food):
        self.food = food

        return food

    @property

    def count(self) -> int:
        return 3

    def __len__(self):
        pass

if __name__ == "__main__":
    print(helper(1, 2))
