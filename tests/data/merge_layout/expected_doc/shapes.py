
'''
|| Item ID : a00001 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 2.1
Shapes of the plane.

'''
import os


def area(r):

    '''
    || Item ID : a00002 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    return r * r

class Circle:

    '''
    || Item ID : a00003 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    radius = 1

    def grow(self):

        '''
        || Item ID : a00004 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        self.radius += 1