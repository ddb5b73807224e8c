#!/usr/bin/env python3
"""Drives the real standalone program with synthetic X input, as a person would.

    pages_by_mouse.py PATH_TO_STANDALONE_EXECUTABLE

On a private virtual display it clicks the Effects tab and checks that the effect-flow diagram
appears, turns the insertion type with the mouse wheel down to "Thru" and back to the first
effect and checks that the INSERTION box dims and lights again, then opens the Fseq page,
presses "Create Fseq" and checks that the sequence display changes. Positions are found on the
screen: the lit tab gives the window's scale and origin. Needs Xvfb, xdotool and ImageMagick's
import.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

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
    os.makedirs(env["XDG_CONFIG_HOME"])
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1200x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    program = None
    try:
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            fail("Xvfb did not start")
        env["DISPLAY"] = ":" + number
        program = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                                  timeout=60).stdout.strip()

        window = ""
        deadline = time.time() + 40
        while not window and time.time() < deadline:
            found = xdotool("search", "--onlyvisible", "--name", "^Morvane$").split()
            window = found[0] if found else ""
            if not window:
                time.sleep(0.25)
        if not window:
            fail("the program's window did not appear")
        time.sleep(2.0)  # the first paint, and the program loaded

        def shot():
            return Screen(env, window, work)

        def click(x, y, button="1", repeat=1):
            xdotool("mousemove", "--window", window, str(int(round(x))), str(int(round(y))))
            time.sleep(0.15)
            xdotool("click", "--repeat", str(repeat), "--delay", "120", button)
            time.sleep(0.8)

        # The Play tab is lit at start: a first guess of the scale from its width.
        screen = shot()
        first = screen.lit_tab_box(0, screen.height // 3)
        if first is None:
            fail("no lit tab in the window")
        guess = (first[2] - first[0] + 2) / TAB_W
        first_cx = (first[0] + first[2]) / 2
        first_cy = (first[1] + first[3]) / 2

        # Effects: tab 6. Its lit box, 6 tab steps away, gives the exact scale and origin.
        click(first_cx + 6 * TAB_STEP * guess, first_cy)
        screen = shot()
        effects = screen.lit_tab_box(first[1] - 2, first[3] + 2, skip=first)
        if effects is None or effects[0] < first[2] or screen.lit_tab_box(
                first[1] - 2, first[3] + 2) != effects:
            fail("clicking the Effects tab did not light it: %s" % (effects,))
        scale = ((effects[0] + effects[2]) / 2 - first_cx) / (6 * TAB_STEP)
        origin_x = first_cx - (CANVAS_TAB_X + TAB_W / 2) * scale
        origin_y = first_cy - (CANVAS_TAB_Y + TAB_H / 2) * scale

        def px(cx, cy):
            return origin_x + cx * scale, origin_y + cy * scale

        # The diagram's LCD glow fills the top of the page.
        r, g, b = screen.at(*px(800, PAGE_TOP + 12 + 20))
        if not (g > 150 and g > r and r > b):
            fail("no effect-flow diagram on the Effects page (pixel %s)" % ((r, g, b),))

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

        type_box = px(12 + 10 + 182, PAGE_TOP + 258 + 20)
        click(*type_box, button="5", repeat=10)  # wheel down to the first type, "Thru"
        dimmed = edge_darkness()
        click(*type_box, button="4")  # one step up: the first real effect
        lit = edge_darkness()
        print("INSERTION edge: %d dimmed, %d lit" % (dimmed, lit))
        if not lit + 40 < dimmed:
            fail("the INSERTION box does not follow its type box (%d dimmed, %d lit)"
                 % (dimmed, lit))

        # Fseq page: "Create Fseq" puts the generated sequence on the display.
        click(*px(16 + 4 * TAB_STEP + TAB_W / 2, CANVAS_TAB_Y + TAB_H / 2))
        screen = shot()
        fseq_tab = screen.lit_tab_box(first[1] - 2, first[3] + 2)
        if fseq_tab is None or not px(16 + 4 * TAB_STEP, 0)[0] - 4 <= fseq_tab[0]:
            fail("clicking the Fseq tab did not light it")
        view = [px(12 + 40 * i, PAGE_TOP + 12 + 30 + 9 * j) for i in range(1, 39)
                for j in range(0, 40)]
        before = [screen.at(x, y) for x, y in view]
        click(*px(506 + 219, PAGE_TOP + 589 + 16))
        screen = shot()
        after = [screen.at(x, y) for x, y in view]
        changed = sum(1 for a, b in zip(before, after)
                      if sum(abs(p - q) for p, q in zip(a, b)) > 60)
        print("sequence display: %d of %d sampled points changed" % (changed, len(view)))
        if changed < len(view) // 50:
            fail("pressing Create Fseq did not change the sequence display")

        # Quit as the window's close would, and check a clean exit.
        program.send_signal(signal.SIGINT)
        try:
            code = program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the program did not quit")
        program = None
        if code != 0:
            fail("the program quit with code %d" % code)
        print("standalone pages by mouse: passed")
    finally:
        if program is not None:
            program.kill()
            program.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
