"""How the package checks fail: each failed check printed at once, all of them counted in the
script's exit code."""

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition
