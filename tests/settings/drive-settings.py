# Drives the settings window through its accessibility tree, as a screen reader's user would:
# every control must have a name; then the snow switch is toggled and the frame rate set.
# Exits with a message when something is not there.
import sys
import time

import pyatspi


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def application():
    for _ in range(300):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "nimbrel-settings":
                return app
        time.sleep(0.1)
    sys.exit("the settings window never showed on the accessibility bus")


def control(app, role, name):
    for n in nodes(app):
        if n.getRoleName() == role and n.name == name:
            return n
    sys.exit(f"no {role} named {name!r}")


app = application()
for _ in range(100):
    if any(n.getRoleName() == "spin button" for n in nodes(app)):
        break
    time.sleep(0.1)
unnamed = [n.getRoleName() for n in nodes(app)
           if n.getRoleName() in ("spin button", "check box", "combo box", "text") and not n.name]
if unnamed:
    sys.exit(f"controls without a name: {unnamed}")

snow = control(app, "check box", "Snow on the land")
snow.queryAction().doAction(0)
control(app, "spin button", "Frame rate").queryValue().currentValue = 42
print("done")
