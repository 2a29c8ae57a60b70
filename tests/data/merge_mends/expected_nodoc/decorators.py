import functools


@pytest.mark.parametrize(
    "a,b",
    [(1, 2), (3, 4)],
)

def test_pairs(a, b):
    assert a < b

@tag("a(b: c) # not a comment", key='])')

def tagged():
    return 1

class App:
    routes = {}

    @route(
        "/users/<id>",
        methods=["GET", "POST"],
    )

    def index(self, id):
        return id

    @staticmethod
    @functools.cache

    def make():
        return App()