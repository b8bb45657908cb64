"""The setup dialogs as a person uses them: real GTK windows on a private X
server, found and read through the accessibility bus, clicked and typed into
with xdotool. Runs under gui_session.sh (a private runtime folder, D-Bus
session and X server; see CMakeLists.txt). Every wait has its own bound; each test leaves a screenshot
in PLEXOR_SCREENSHOTS.

Also the calls that must never show a window: no display, a display that is
not there, and a process that already runs GTK 2.
"""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from odbc_sandbox import OdbcSandbox  # noqa: E402

SANDBOX = OdbcSandbox("plexor-gui-")
import pyatspi  # noqa: E402
import pyodbc  # noqa: E402
from testserver import TestServer  # noqa: E402

APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "setup_app.py")
SCREENSHOTS = os.environ.get("PLEXOR_SCREENSHOTS", SANDBOX.folder)
WAIT_S = 20
HEADLESS_S = 5  # a call that shows nothing answers well within this
DSN_CAPTION = "Korvane Plexor DSN Configuration"
PROMPT_CAPTION = "Korvane Plexor Connection"
USER, PASSWORD = "tester", "secret"


def wait_for(what, condition, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("waited %d s for %s" % (timeout, what))


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=WAIT_S, stdin=subprocess.DEVNULL)


def descendants(accessible):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def window_named(caption):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == caption and window.getState().contains(pyatspi.STATE_SHOWING):
                return window
    return None


# The dialogs' control ids by label; the renderer describes each control as "control ID".
CONTROL_IDS = {"DSN Name": 1020, "Server Host": 1017, "Port": 1002, "Username": 1018, "Password": 1019,
               "SSL Enabled": 1021, "Debug Enabled": 1032, "Certificate Path": 1027, "Connect": 1006, "OK": 1,
               "Cancel": 2, "Status": 1055}


def control(window, name, role=None):
    """A control of a setup dialog by its label, or of a message box by its name and role."""
    wanted = CONTROL_IDS.get(name) if role is None else None
    for accessible in descendants(window):
        if wanted is not None and accessible.description == "control %d" % wanted:
            return accessible
        if wanted is None and accessible.name == name and accessible.getRole() == role:
            return accessible
    raise AssertionError("no control %r in %s" % (name, window.name))


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def sensitive(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def click(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # No --sync: to where the pointer is already, it waits for a move that never
    # comes, and the stalled events leave the next dialog off the accessibility bus.
    xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")


def type_into(accessible, text):
    click(accessible)
    wait_for("the focus in %s" % accessible.name, lambda: accessible.getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("key", "ctrl+a", "BackSpace")
    if text:
        xdotool("type", "--delay", "10", text)
    wait_for("%r in %s" % (text, accessible.name), lambda: text_of(accessible) == text
             or accessible.getRole() == pyatspi.ROLE_PASSWORD_TEXT)


def message_box(containing):
    """The message dialog whose text holds containing, once it is shown."""
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            for window in app or []:
                if window is None or window.getRole() != pyatspi.ROLE_ALERT:
                    continue
                if any(containing in (label.name or "") for label in descendants(window)
                       if label.getRole() == pyatspi.ROLE_LABEL):
                    return window
        return None
    return wait_for("a message box saying %r" % containing, find)


def screenshot(name):
    path = os.path.join(SCREENSHOTS, name)
    subprocess.run(["import", "-window", "root", "-trim", "+repage", path], check=True, timeout=WAIT_S, stdin=subprocess.DEVNULL)
    return path


class App:
    """setup_app.py in a process of its own: it blocks in the dialog while the test plays the user."""

    def __init__(self, *arguments, env=None):
        self.process = subprocess.Popen(["/usr/bin/python3", APP, *arguments], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        env=env or os.environ.copy())

    def answer(self, timeout=WAIT_S):
        out, err = self.process.communicate(timeout=timeout)
        lines = out.strip().splitlines()
        if self.process.returncode != 0 or not lines:
            raise AssertionError("the application failed (%s): %s" % (self.process.returncode, err))
        return json.loads(lines[-1])

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


def focus_window(caption):
    window_id = wait_for("the X window %r" % caption, lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % caption], capture_output=True, text=True,
        timeout=WAIT_S).stdout.split())[0]
    xdotool("windowfocus", "--sync", window_id)


class DialogTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = TestServer(user=USER, password=PASSWORD)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def open(self, caption, *arguments):
        app = App(*arguments)
        self.addCleanup(app.kill)
        window = wait_for("the window %r" % caption, lambda: window_named(caption))
        focus_window(caption)
        return app, window

    def fill(self, window, password=PASSWORD):
        server = control(window, "Server Host")
        port = control(window, "Port")
        type_into(server, "127.0.0.1")
        xdotool("key", "Tab")  # leaving the server field sets the port of its address
        wait_for("port 10000", lambda: text_of(port) == "10000")
        type_into(port, str(self.server.port))
        type_into(control(window, "Username"), USER)
        type_into(control(window, "Password"), password)

    def test_add_a_data_source_test_it_and_connect_through_it(self):
        app, window = self.open(DSN_CAPTION, "config", "1", "DSN=")
        ok = control(window, "OK")
        self.assertFalse(sensitive(ok))
        self.assertFalse(sensitive(control(window, "Certificate Path")))
        type_into(control(window, "DSN Name"), "gui_dsn")
        self.fill(window)
        click(control(window, "SSL Enabled"))
        wait_for("the certificate path enabled", lambda: sensitive(control(window, "Certificate Path")))
        click(control(window, "SSL Enabled"))
        wait_for("the certificate path disabled", lambda: not sensitive(control(window, "Certificate Path")))
        click(control(window, "Connect"))
        wait_for("OK enabled by the Connect", lambda: sensitive(ok))
        self.assertEqual(text_of(control(window, "Status")), "Connected: OK saves these settings.")
        screenshot("dsn-dialog.png")
        click(ok)
        self.assertEqual(app.answer(), {"done": True, "error": ""})
        with open(SANDBOX.odbc_ini, encoding="utf-8") as ini:
            text = ini.read()
        self.assertIn("[gui_dsn]", text)
        self.assertIn("gui_dsn=Korvane Plexor", text)
        self.assertNotIn(PASSWORD, text)
        connection = pyodbc.connect("DSN=gui_dsn", timeout=10)
        self.assertEqual(connection.cursor().execute("SELECT 1").fetchone()[0], 1)
        connection.close()

    def test_a_failed_connect_says_so_in_one_message_box(self):
        app, window = self.open(DSN_CAPTION, "config", "1", "DSN=failing")
        self.fill(window, password="wrong")
        click(control(window, "Connect"))
        reason = message_box("Can't connect to 127.0.0.1:%d" % self.server.port)
        screenshot("connection-failed.png")
        click(control(reason, "OK", pyatspi.ROLE_PUSH_BUTTON))
        status = control(window, "Status")
        wait_for("the failure noted in the dialog", lambda: text_of(status) == "Connection failed.")
        self.assertFalse(sensitive(control(window, "OK")))
        click(control(window, "Cancel"))
        self.assertEqual(app.answer()["done"], False)

    def test_the_prompt_completes_a_connection(self):
        app, window = self.open(PROMPT_CAPTION, "prompt", "1", "DRIVER={Korvane Plexor};UID=%s" % USER)
        self.assertEqual(text_of(control(window, "Username")), USER)
        self.assertEqual(text_of(control(window, "Port")), "10000")
        self.assertEqual(text_of(control(window, "Server Host")), "")  # the hint is only a placeholder
        self.fill(window)
        ok = control(window, "OK")
        click(control(window, "Connect"))
        wait_for("OK enabled by the Connect", lambda: sensitive(ok))
        screenshot("connection-dialog.png")
        click(ok)
        answer = app.answer()
        self.assertEqual(answer["rc"], 0)
        self.assertIn("SERVER=127.0.0.1;PORT=%d;UID=%s;" % (self.server.port, USER), answer["out"])


class NoWindowTest(unittest.TestCase):
    """Where no dialog can be shown the call answers at once, as without a window."""

    def run_app(self, env_change, *arguments):
        env = os.environ.copy()
        env.update(env_change)
        env = {key: value for key, value in env.items() if value is not None}
        started = time.monotonic()
        app = App(*arguments, env=env)
        try:
            answer = app.answer(timeout=HEADLESS_S * 4)
        finally:
            app.kill()
        self.assertLess(time.monotonic() - started, HEADLESS_S)
        self.assertIsNone(window_named(DSN_CAPTION))
        return answer

    def test_no_display_a_dead_display_and_gtk2(self):
        cases = [("no display", {"DISPLAY": None}, []), ("dead display", {"DISPLAY": ":97"}, []),
                 ("GTK 2 loaded", {}, ["--gtk2"])]
        for name, env, extra in cases:
            with self.subTest(name):
                complete = ["DSN=quiet_%d" % len(name), "SERVER=h", "UID=u", "PWD=p"]
                self.assertEqual(self.run_app(env, "config", "1", *complete, *extra), {"done": True, "error": ""})
                answer = self.run_app(env, "config", "1", "DSN=incomplete", "UID=u", *extra)
                self.assertEqual(answer, {"done": False, "error": "Server cannot be empty"})
                self.assertEqual(self.run_app(env, "prompt", "1", "DRIVER={Korvane Plexor}", *extra)["rc"], -1)


def tearDownModule():
    SANDBOX.remove()


if __name__ == "__main__":
    unittest.main()
