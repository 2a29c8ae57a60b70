
'''
|| Item ID : c00024 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 1.0

'''
import json


class Outer:

    '''
    || Item ID : c00023 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    kind = 'outer'

    class Inner:

        '''
        || Item ID : c00022 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        value = 2

        def get(self):

            '''
            || Item ID : c00021 || Created at : Sunday | 15 December 2024 | 06:00:00
            || Item Author : Ada || Item Revision : 1.0

            '''
            return self.value

    def first(self):

        '''
        || Item ID : c00019 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return self.Inner()

    def second(self):

        '''
        || Item ID : c00020 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return json.dumps({})