
'''
|| Item ID : c00015 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 1.0

'''
import math


def pair(a,
         b):  # two of them

    '''
    || Item ID : c00012 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    return a, b

class Circle:  # round

    '''
    || Item ID : c00014 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    r = 1

    @property

    def area(self):  # lazily

        '''
        || Item ID : c00013 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return math.pi * self.r ** 2