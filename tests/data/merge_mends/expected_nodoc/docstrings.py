import re


def pattern():
    return re.compile(r'\d+')

class Both:
    x = 1