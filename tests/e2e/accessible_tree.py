"""Prints the accessible objects of the application whose window has the given title, as a
screen reader finds them over AT-SPI, as JSON: each object with its role, name, description,
states and children."""

import json
import sys

import pyatspi
from gi.repository import GLib


def describe(accessible, depth=0):
    children = []
    # A web page can be deep, but not this deep; the bound keeps a cycle from running forever.
    if depth < 60:
        for index in range(accessible.childCount):
            # An object can go while the tree is read (a web process that ends, a node the
            # page removes): what is gone is left out.
            try:
                child = accessible.getChildAtIndex(index)
                if child is not None:
                    children.append(describe(child, depth + 1))
            except GLib.GError:
                continue
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates()),
        "children": children,
    }


def main():
    title = sys.argv[1]
    for application in pyatspi.Registry.getDesktop(0):
        if application is None:
            continue
        windows = [application.getChildAtIndex(index) for index in range(application.childCount)]
        if any(window is not None and window.name == title for window in windows):
            json.dump(describe(application), sys.stdout, ensure_ascii=False)
            return 0
    print(f"no application with a window titled {title}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
