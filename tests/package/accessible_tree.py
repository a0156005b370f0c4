"""Prints the accessible tree of the running programs named on the command line, one
object a line: its depth as indentation, its role and its name, tab-separated. Waits up
to --timeout seconds for a program to appear (and, with --expect TEXT, for some object's
name to contain TEXT); exits 1 when it does not."""
import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, lines):
    try:
        lines.append("%s%s\t%s" % ("  " * depth, node.get_role_name(), node.get_name() or ""))
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, lines)


def snapshot(names):
    desktop = Atspi.get_desktop(0)
    lines = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() in names:
            walk(app, 0, lines)
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("names", nargs="+")
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--expect")
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout
    lines = []
    while time.monotonic() < deadline:
        lines = snapshot(args.names)
        if lines and (args.expect is None or any(args.expect in l for l in lines)):
            print("\n".join(lines))
            return 0
        time.sleep(0.3)
    print("\n".join(lines))
    return 1


if __name__ == "__main__":
    sys.exit(main())
