#!/usr/bin/env python3
"""Drives the real standalone program with synthetic X input, as a person would.

    pages_by_mouse.py PATH_TO_STANDALONE_EXECUTABLE

On a private virtual display it clicks the Effects tab and checks that the effect-flow diagram
appears, turns the insertion type with the mouse wheel from "Thru" up to the first effect and
back down and checks that the INSERTION box lights and dims again, then opens the Fseq page,
presses "Create Fseq" and checks that the sequence display changes. Positions are found on the
screen: the lit tab gives the window's scale and origin. Needs Xvfb, xdotool and ImageMagick's
import.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile

import polling
from polling import GaveUp, wait_for, wait_until_settled

HIGHLIGHT = (0x3A, 0x5F, 0xD0)  # the lit tab
CANVAS_TAB_X, CANVAS_TAB_Y, TAB_W, TAB_H, TAB_STEP = 16, 154, 104, 28, 108
PAGE_TOP = 188


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


class Screen:
    """Pixels of one window, read through ImageMagick's import as 8-bit PPM."""

    def __init__(self, env, window, folder):
        path = os.path.join(folder, "shot.ppm")
        subprocess.run(["import", "-window", window, "-depth", "8", path], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        with open(path, "rb") as f:
            data = f.read()
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def at(self, x, y):
        x = min(max(int(round(x)), 0), self.width - 1)
        y = min(max(int(round(y)), 0), self.height - 1)
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def matches(self, x, y, colour, tolerance=14):
        return all(abs(a - b) <= tolerance for a, b in zip(self.at(x, y), colour))

    def lit_tab_box(self, top, bottom, skip=None):
        """Bounding box of the first patch of the highlight colour found between the rows top
        and bottom (left to right, top to bottom), leaving out the columns of skip's box."""
        top, bottom = max(top, 0), min(bottom, self.height)
        for y in range(top, bottom):
            for x in range(self.width):
                if skip is not None and skip[0] <= x <= skip[2]:
                    continue
                if self.matches(x, y, HIGHLIGHT):
                    return self.patch(x, y, top, bottom)
        return None

    def patch(self, x, y, top, bottom):
        """Bounding box of the connected highlight pixels around (x, y) within the rows."""
        seen, todo = {(x, y)}, [(x, y)]
        box = [x, y, x, y]
        while todo:
            cx, cy = todo.pop()
            box = [min(box[0], cx), min(box[1], cy), max(box[2], cx), max(box[3], cy)]
            for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                if (nx, ny) in seen or not (0 <= nx < self.width and top <= ny < bottom):
                    continue
                seen.add((nx, ny))
                if self.matches(nx, ny, HIGHLIGHT):
                    todo.append((nx, ny))
        return tuple(box)


def main():
    app = sys.argv[1]
    for tool in ("Xvfb", "xdotool", "import"):
        if shutil.which(tool) is None:
            fail(tool + " is not installed")

    work = tempfile.mkdtemp()
    env = dict(os.environ)
    env["HOME"] = os.path.join(work, "home")
    env["XDG_CONFIG_HOME"] = os.path.join(env["HOME"], ".config")
    env["MORVANE_PRESET_DIR"] = os.path.join(work, "presets")
    os.makedirs(env["XDG_CONFIG_HOME"])
    os.makedirs(env["MORVANE_PRESET_DIR"])
    log_path = os.path.join(work, "app.log")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1200x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    program = None
    try:
        # Xvfb names its display on the pipe once it is up; one that stalls or ends first is
        # given up at the deadline, like every other wait here.
        named = [b""]

        def display_named():
            while b"\n" not in named[0] and select.select([read_fd], [], [], 0)[0]:
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise GaveUp("Xvfb ended without naming a display")
                named[0] += chunk
            return b"\n" in named[0]

        wait_for("Xvfb to name its display", display_named)
        number = named[0].split(b"\n")[0].decode("ascii", "replace").strip()
        if not number:
            fail("Xvfb named no display")
        env["DISPLAY"] = ":" + number
        log = open(log_path, "wb")
        program = subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT)
        log.close()

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                                  timeout=60).stdout.strip()

        def find_window():
            if program.poll() is not None:
                raise GaveUp("the program exited with code %d" % program.returncode)
            found = xdotool("search", "--onlyvisible", "--name", "^Morvane$").split()
            return found[0] if found else None

        window = wait_for("the program's window", find_window)

        def shot():
            return Screen(env, window, work)


        # The Play tab is lit at start: the editor is painted once it shows, at the same place
        # in two shots in a row (the window has its size). A first guess of the scale from its
        # width.
        def play_tab():
            screen = shot()
            return screen.lit_tab_box(0, screen.height // 3)

        first = wait_until_settled("the lit Play tab", play_tab)
        first_cx = (first[0] + first[2]) / 2
        first_cy = (first[1] + first[3]) / 2
        # Canvas units to window pixels: a first guess of the scale from the tab's width, made
        # exact once a second tab is lit.
        place = {"scale": (first[2] - first[0] + 2) / TAB_W}

        def place_from(scale):
            place["scale"] = scale
            place["x"] = first_cx - (CANVAS_TAB_X + TAB_W / 2) * scale
            place["y"] = first_cy - (CANVAS_TAB_Y + TAB_H / 2) * scale

        place_from(place["scale"])

        def px(cx, cy):
            return place["x"] + cx * place["scale"], place["y"] + cy * place["scale"]

        def around(x, y):
            """The pixels around a window point and on the help line (the editor's help for
            whatever is under the pointer)."""
            screen = shot()
            near = [screen.at(x + dx, y + dy) for dx in range(-20, 21, 4)
                    for dy in range(-12, 13, 4)]
            help_line = [screen.at(*px(cx, cy)) for cx in range(0, 1000, 3)
                         for cy in (914, 919, 924)]
            return near, help_line

        def move(x, y):
            xdotool("mousemove", "--window", window, str(int(round(x))), str(int(round(y))))

        def click(x, y):
            """Points at a window point and clicks there. The pointer counts as there once the
            program shows it (the thing under it lit or its help shown); while it does not, the
            pointer is nudged: a program still busy starting may miss a move, and a click it
            takes before it has seen the pointer arrive goes to whatever it saw last. The
            caller then waits for what the click does before the pointer moves on, since the
            framework also asks where the pointer is now when it takes a click."""
            before = around(x, y)
            move(x, y)

            def seen():
                if around(x, y) != before:
                    return True
                move(x + 2, y)
                move(x, y)
                return "nothing changed under the pointer"

            wait_for("the program to see the pointer at %d,%d" % (x, y), seen,
                     lambda result: result is True)
            xdotool("click", "1")

        def turn_wheel(x, y, button, steps):
            """Wheel steps at a window point (button 4 up, 5 down). The framework sends a wheel
            turn to whatever is under the point the turn carries, so no pointing first."""
            move(x, y)
            xdotool("click", "--repeat", str(steps), "--delay", "120", button)

        def tab_row():
            """The lit tab (the first highlight patch in the tab row) and the screen."""
            screen = shot()
            return screen.lit_tab_box(first[1] - 2, first[3] + 2), screen

        # Effects: tab 6. Once lit (and the Play tab dark), its box, 6 tab steps away, gives
        # the exact scale and origin.
        click(*px(CANVAS_TAB_X + 6 * TAB_STEP + TAB_W / 2, CANVAS_TAB_Y + TAB_H / 2))
        effects, screen = wait_for("the Effects tab to light", tab_row,
                                   lambda seen: seen[0] is not None and seen[0][0] > first[2])
        place_from(((effects[0] + effects[2]) / 2 - first_cx) / (6 * TAB_STEP))

        # The diagram's LCD glow fills the top of the page.
        wait_for("the effect-flow diagram on the Effects page",
                 lambda: shot().at(*px(800, PAGE_TOP + 12 + 20)),
                 lambda rgb: rgb[1] > 150 and rgb[1] > rgb[0] > rgb[2])

        # The INSERTION box: centre (12 + 270, 12 + 100) on the page. Its top edge is its
        # darkest line: dark when lit, pale when dimmed.
        node_x, node_y = 12 + 270, PAGE_TOP + 12 + 100

        def edge_darkness():
            s = shot()
            darkest = 255
            for dx in (-20, 0, 20):
                for dy in range(-5, 6):
                    x, y = px(node_x + dx, node_y - 17)
                    darkest = min(darkest, min(s.at(x, y + dy)[:2]))
            return darkest

        # The first program has no insertion effect ("Thru"): the box starts dimmed. One wheel
        # step up gives the first real effect and lights it; ten down return to "Thru".
        dimmed = wait_until_settled("the INSERTION box", edge_darkness, lambda edge: True)
        type_box = px(12 + 10 + 182, PAGE_TOP + 258 + 20)
        turn_wheel(*type_box, "4", 1)
        lit = wait_for("the INSERTION box to light (its edge %d while dimmed)" % dimmed,
                       edge_darkness, lambda edge: edge + 40 < dimmed)
        turn_wheel(*type_box, "5", 10)
        dimmed = wait_for("the INSERTION box to dim again (its edge %d while lit)" % lit,
                          edge_darkness, lambda edge: edge > lit + 40)
        print("INSERTION edge: %d dimmed, %d lit" % (dimmed, lit))

        # Fseq page: "Create Fseq" puts the generated sequence on the display.
        click(*px(16 + 4 * TAB_STEP + TAB_W / 2, CANVAS_TAB_Y + TAB_H / 2))
        wait_for("the Fseq tab to light", lambda: tab_row()[0],
                 lambda box: box is not None and px(16 + 4 * TAB_STEP, 0)[0] - 4 <= box[0])
        view = [px(12 + 40 * i, PAGE_TOP + 12 + 30 + 9 * j) for i in range(1, 39)
                for j in range(0, 40)]

        def sequence_display():
            screen = shot()
            return [screen.at(x, y) for x, y in view]

        before = wait_until_settled("the sequence display to be painted", sequence_display)

        def changed_points():
            return sum(1 for a, b in zip(before, sequence_display())
                       if sum(abs(p - q) for p, q in zip(a, b)) > 60)

        click(*px(506 + 219, PAGE_TOP + 589 + 16))
        changed = wait_for("Create Fseq to change the sequence display (changed points)",
                           changed_points, lambda count: count >= len(view) // 50)
        print("sequence display: %d of %d sampled points changed" % (changed, len(view)))

        # Quit as the window's close would, and check a clean exit.
        program.send_signal(signal.SIGINT)
        try:
            code = program.wait(timeout=polling.SECONDS)
        except subprocess.TimeoutExpired:
            fail("the program did not quit within %g s" % polling.SECONDS)
        program = None
        if code != 0:
            fail("the program quit with code %d" % code)
        print("standalone pages by mouse: passed")
    except GaveUp as gave_up:
        if program is None:
            fail(str(gave_up))
        with open(log_path, "rb") as log:
            tail = log.read().decode("utf-8", "replace").splitlines()[-20:]
        fail("\n".join([str(gave_up), "the program's output, last lines:"] + tail))
    finally:
        if program is not None:
            program.kill()
            program.wait()
        os.close(read_fd)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
