
'''
|| Item ID : b00001 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 1.0
Zoo.
  Indented second line.

'''
import math
from typing import Any


async def fetch(url):
    # not yet

    '''
    || Item ID : b00030 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''

@staticmethod
@cache

def helper(a,
           b):

    '''
    || Item ID : b00031 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    return a + b

class Pen(Base):

    '''
    || Item ID : b00010 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0
    Holds animals.
    More.

    '''
    '''A pen.'''
    size = 3

    class Gate:

        '''
        || Item ID : b00012 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        open = False

        def swing(self):

            '''
            || Item ID : b00013 || Created at : Sunday | 15 December 2024 | 06:00:00
            || Item Author : Ada || Item Revision : 1.0

            '''
            self.open = not self.open

    class Skipped:

        '''
        || Item ID : b00016 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''

    def feed(self, food):

        '''
        || Item ID : b00011 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        self.food = food

        return food

    @property

    def count(self) -> int:

        '''
        || Item ID : b00014 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return 3

    def __len__(self):

        '''
        || Item ID : b00017 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''

if __name__ == "__main__":
    print(helper(1, 2))
