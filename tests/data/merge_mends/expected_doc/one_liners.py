
'''
|| Item ID : c00011 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 1.0

'''
import os


class AppError(Exception): pass

class Box:

    '''
    || Item ID : c00010 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    size = 0

    def width(self): return 1  # fixed

    def height(self):

        '''
        || Item ID : c00009 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return 2