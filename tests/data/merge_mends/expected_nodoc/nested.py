import json


class Outer:
    kind = 'outer'

    class Inner:
        value = 2

        def get(self):
            return self.value

    def first(self):
        return self.Inner()

    def second(self):
        return json.dumps({})