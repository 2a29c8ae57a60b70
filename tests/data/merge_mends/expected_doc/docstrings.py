
"""
|| Item ID : c00018 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 1.0
Quotes like ''' in the module.
And a path C:\\new\\table.

"""
import re


def pattern():

    '''
    || Item ID : c00016 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0
    Matches \\d+ and ends with a quote "

    '''
    return re.compile(r'\d+')

class Both:

    '''
    || Item ID : c00017 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : O\'Neil \\ Co || Item Revision : 1.0
    Holds \'\'\' and """ and it\'s fine\\

    '''
    x = 1