"""Waiting for a state instead of sleeping a fixed time and looking once, for the Python GUI test
scripts (the shell scripts use poll.sh, with the same deadline): a slow or busy machine makes a
check slower, never wrong."""
import os
import time

SECONDS = float(os.environ.get("MORVANE_TEST_DEADLINE", "60"))


class GaveUp(Exception):
    """The state did not come within the deadline; the message says what was seen last."""


def wait_for(what, look, holds=bool, seconds=SECONDS, interval=0.2):
    """Calls look() a fifth of a second apart until holds(what it returned), and returns that.
    After the deadline raises GaveUp naming what and what look() returned last."""
    end = time.monotonic() + seconds
    while True:
        seen = look()
        if holds(seen):
            return seen
        if time.monotonic() >= end:
            raise GaveUp("gave up waiting for %s after %g s; last seen: %s" % (what, seconds, seen))
        time.sleep(interval)


def wait_until_settled(what, look, holds=bool, seconds=SECONDS, interval=0.2):
    """Like wait_for, and the value must also be the same in two looks in a row: for a window
    still growing to its size or a view still painting."""
    previous = [None]

    def settled(seen):
        same = previous[0] == seen
        previous[0] = seen
        return same and holds(seen)

    return wait_for(what, look, settled, seconds, interval)
