
'''
|| Item ID : c00006 || Created at : Sunday | 15 December 2024 | 06:00:00
|| Item Author : Ada || Item Revision : 1.0

'''
import functools


@pytest.mark.parametrize(
    "a,b",
    [(1, 2), (3, 4)],
)

def test_pairs(a, b):

    '''
    || Item ID : c00001 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    assert a < b

@tag("a(b: c) # not a comment", key='])')

def tagged():

    '''
    || Item ID : c00002 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    return 1

class App:

    '''
    || Item ID : c00005 || Created at : Sunday | 15 December 2024 | 06:00:00
    || Item Author : Ada || Item Revision : 1.0

    '''
    routes = {}

    @route(
        "/users/<id>",
        methods=["GET", "POST"],
    )

    def index(self, id):

        '''
        || Item ID : c00003 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return id

    @staticmethod
    @functools.cache

    def make():

        '''
        || Item ID : c00004 || Created at : Sunday | 15 December 2024 | 06:00:00
        || Item Author : Ada || Item Revision : 1.0

        '''
        return App()