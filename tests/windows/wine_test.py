"""The Windows setup library under Wine on a private X server: the library
registered in Wine's registry, SQLConfigDataSource through Wine's odbccp32
adding data sources with and without a window (dialog 102 played by keyboard
with xdotool), the data sources read back from Wine's registry; the resource
dialog with a recording procedure; the data-protection API round trip; boxes
and dialogs in a process whose window station nobody sees. Runs
under tests/gui/under_xvfb.sh. Environment: PLEXOR_WINDOWS_BUILD (the folder
of dialog_probe.exe and plexor_setup.dll), PLEXOR_SCREENSHOTS.
"""
import glob
import os
import re
import subprocess
import time
import unittest

from wine_prefix import DRIVER, START_S, WinePrefix

BUILD = os.environ["PLEXOR_WINDOWS_BUILD"]
SCREENSHOTS = os.environ.get("PLEXOR_SCREENSHOTS", BUILD)
CAPTION = "Korvane Plexor DSN Configuration"
BOX_CAPTION = "Vendrel ODBC Says:"
STEP_S = 60  # a probe's step, a window's appearance: generous for a loaded machine, bounded still
PAUSE_S = 0.4  # Wine handles keys asynchronously: a bounded pause after each step
ODBC_INI = r"HKCU\Software\ODBC\ODBC.INI"
PROTECTED = "plexor-protected:v1:"


# The controls of the sign-on, transport and TLS rows a Tab stops at with SSL on, PLAIN and binary:
# Mechanism, Transport, the two TLS switches, Client Certificate and its "..", Client Key and its "..",
# Key Password (the token, Kerberos and HTTP path fields are disabled).
ENABLED_SHARED_ROWS = 9


class WineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix("plexor-wine-")
        cls.prefix, cls.env = cls.wine.folder, cls.wine.env
        cls.wine.register_driver(os.path.join(BUILD, "plexor_setup.dll"))

    def registry(self, key):
        """The string values of a registry key; empty when there is no such key."""
        # reg writes the console's code page: only ASCII values are compared from it.
        listed = subprocess.run(["wine", "reg", "query", key], env=self.env, capture_output=True, encoding="utf-8",
                                errors="replace", timeout=STEP_S, stdin=subprocess.DEVNULL)
        values = {}
        for line in listed.stdout.replace("\r", "").splitlines():
            found = re.match(r"^    (.*?)    REG_SZ(?:    (.*))?$", line)
            if found:
                values[found.group(1)] = found.group(2) or ""
        return values

    def assert_saved(self, dsn):
        """Both ways of adding save the same values (the port the rule gives)."""
        stored = self.registry(ODBC_INI + "\\" + dsn)
        # DEBUG at its default is removed (a null value to SQLWritePrivateProfileString); Wine 8's
        # odbccp32 keeps the key with an empty value where Windows deletes it.
        self.assertEqual({key: stored.get(key) or None for key in ("SERVER", "PORT", "UID", "SSL", "TSTPATH", "DEBUG")},
                         {"SERVER": "db.example.net", "PORT": "10000", "UID": "analyst", "SSL": "1",
                          "TSTPATH": "C:\\certs\\ca.pem", "DEBUG": None})
        self.assertTrue(stored["PWD"].startswith(PROTECTED), stored["PWD"])
        self.assertEqual(self.registry(ODBC_INI + "\\ODBC Data Sources").get(dsn), DRIVER)

    def log_text(self):
        logs = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "vendrel-logs", "odbc-*.log"))
        text = ""
        for path in logs:
            with open(path, errors="replace") as log:
                text += log.read()
        return text

    @classmethod
    def tearDownClass(cls):
        cls.wine.end()

    def probe(self, mode, *arguments):
        return subprocess.Popen(["wine", os.path.join(BUILD, "dialog_probe.exe"), mode, *arguments], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                encoding="utf-8", errors="replace")

    def answer(self, process, timeout):
        try:
            out, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            raise
        return dict(line.split("=", 1) for line in out.replace("\r", "").splitlines() if "=" in line)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True, timeout=STEP_S)
        time.sleep(PAUSE_S)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=STEP_S)
        time.sleep(PAUSE_S)

    def test_a_password_is_protected_for_the_user(self):
        answer = self.answer(self.probe("protect"), START_S)
        self.assertEqual(answer, {"prefixed": "1", "opened": "pa;ss", "plain": "written by hand", "profile": "1"})

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=STEP_S)

    def visible_windows(self, caption):
        # Wine names its window before mapping it: only a mapped (viewable) window takes the focus.
        return self.xdotool("search", "--onlyvisible", "--name", "^%s$" % caption).stdout.split()

    def focus_reaches(self, window):
        """Whether the X server reports the window focused within a short bound (windowfocus --sync
        answers success even when the focus never came)."""
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if self.xdotool("getwindowfocus").stdout.strip() == window:
                return True
            time.sleep(0.05)
        return False

    def focus_window(self, process, caption=CAPTION):
        """Waits for the probe's window to be mapped, gives it the X focus and waits until the server
        reports it focused, retrying within STEP_S, so that no key goes to a window that is not there
        yet (or to the root window once a box is gone). A probe that ends first fails at once."""
        deadline = time.monotonic() + STEP_S
        while time.monotonic() < deadline:
            if process.poll() is not None:
                self.fail("the probe ended before showing %r: %r" % (caption, process.communicate()[0]))
            windows = self.visible_windows(caption)
            if windows and self.xdotool("windowfocus", windows[0]).returncode == 0 and self.focus_reaches(windows[0]):
                return
            time.sleep(0.1)
        self.fail("no window %r took the focus within %d s" % (caption, STEP_S))

    def close_box(self, process, caption=BOX_CAPTION):
        """Return on the box over the dialog, then the focus back on the dialog once the box is gone."""
        self.focus_window(process, caption)
        self.keys("Return")
        deadline = time.monotonic() + STEP_S
        while self.visible_windows(caption):
            self.assertLess(time.monotonic(), deadline, "the box %r stayed open" % caption)
            time.sleep(0.1)
        self.focus_window(process)

    def test_a_box_waits_for_a_person_who_can_see_it(self):
        process = self.probe("box")
        self.focus_window(process, BOX_CAPTION)
        self.keys("Return")
        self.assertEqual(self.answer(process, STEP_S), {"button": "1"})

    def test_a_process_whose_window_station_nobody_sees_is_never_blocked(self):
        """A window station of the process's own is not interactive, as a service's is: a box there
        would wait forever for a click nobody can give. Each probe is bounded (STEP_S)."""
        box = self.answer(self.probe("hidden", "box"), STEP_S)
        self.assertEqual(box["button"], "1", box)
        self.assertIn(BOX_CAPTION + " UserName is not set", box["debugger"])
        self.assertRegex(self.log_text(), r"\[WARN \]\[[-0-9 :.]+\]UserName is not set")
        dialog = self.answer(self.probe("hidden", "dialog"), STEP_S)
        self.assertEqual((dialog["result"], dialog["events"]), ("cannot show", ""), dialog)

    def test_config_dsn_adds_a_data_source_without_a_window(self):
        answer = self.answer(self.probe("add-quiet", "DSN=quiet_dsn", "SERVER=db.example.net", "UID=analyst",
                                        "PWD=pa;ss", "SSL=1", "TSTPATH=C:\\certs\\ca.pem"), STEP_S)
        self.assertEqual(answer, {"result": "1"})
        self.assert_saved("quiet_dsn")

    def test_config_dsn_takes_the_ansi_code_page_through_the_ansi_call(self):
        added = self.probe("add-quiet-ansi", "DSN=ansi_dsn", "SERVER=db.example.net", "UID=J\u00fcrgen",
                           "PWD=p\u00e4sse")
        self.assertEqual(self.answer(added, STEP_S), {"result": "1"})
        self.assertEqual(self.answer(self.probe("read", "ansi_dsn", "UID"), STEP_S), {"value": "J\u00fcrgen"})
        password = self.registry(ODBC_INI + "\\ansi_dsn")["PWD"]
        self.assertEqual(self.answer(self.probe("open", password), STEP_S), {"opened": "p\u00e4sse"})

    def test_config_dsn_changes_and_removes_a_data_source_without_a_window(self):
        added = self.probe("add-quiet", "DSN=edited_dsn", "SERVER=db.example.net", "UID=analyst", "PWD=pa;ss",
                           "SSL=1", "TSTPATH=C:\\certs\\ca.pem")
        self.assertEqual(self.answer(added, STEP_S), {"result": "1"})
        # What is not given is read back from the registry through odbccp32, the password opened and protected again.
        changed = self.probe("change-quiet", "DSN=edited_dsn", "UID=other")
        self.assertEqual(self.answer(changed, STEP_S), {"result": "1"})
        stored = self.registry(ODBC_INI + "\\edited_dsn")
        self.assertEqual((stored.get("UID"), stored.get("SERVER"), stored.get("TSTPATH")),
                         ("other", "db.example.net", "C:\\certs\\ca.pem"))
        self.assertEqual(self.answer(self.probe("open", stored["PWD"]), STEP_S), {"opened": "pa;ss"})
        # Removal never claims what it did not do (Debian's Wine cannot remove a data source: its
        # SQLRemoveDSNFromIni is a stub).
        removed = self.answer(self.probe("remove-quiet", "DSN=edited_dsn"), STEP_S)
        listed = "edited_dsn" in self.registry(ODBC_INI + "\\ODBC Data Sources")
        self.assertEqual(removed["result"] == "1", not listed and not self.registry(ODBC_INI + "\\edited_dsn"),
                         removed)

    def test_config_dsn_refuses_incomplete_attributes_without_a_window(self):
        answer = self.answer(self.probe("add-quiet", "DSN=no_password", "SERVER=db.example.net", "UID=analyst"),
                             STEP_S)
        self.assertEqual(answer.get("result"), "0", answer)
        self.assertEqual(self.registry(ODBC_INI + "\\no_password"), {})
        self.assertNotIn("no_password", self.registry(ODBC_INI + "\\ODBC Data Sources"))
        # Debian's Wine keeps no error a setup library posts (only its own "Request Failed"): the log says why.
        self.assertIn("installer error 8: Password cannot be empty", self.log_text())

    def test_config_dsn_dialog_played_by_keyboard(self):
        process = self.probe("add-with-window", "DSN=wine_dsn")
        self.focus_window(process)
        # DSN Name holds the name given: the focus starts on Server Host, the first empty required field.
        self.type("db.example.net")
        self.keys("Tab", "Tab")          # leaving it sets the port (10000); the port is left as set
        self.type("analyst")
        self.keys("Tab")
        self.type("pa;ss")
        self.keys("Tab", "space")        # SSL Enabled: enables the certificate path and ".."
        self.keys("Tab", "Tab")          # Debug Enabled, Certificate Path
        self.type("C:\\certs\\ca.pem")
        # "..", then the sign-on, transport and TLS rows SSL and PLAIN enable (Mechanism, Transport, the two
        # switches, Client Certificate and "..", Client Key and "..", Key Password), Connect: this build
        # cannot test, says so, enables OK.
        self.keys(*(["Tab"] * (2 + ENABLED_SHARED_ROWS)), "space")
        self.focus_window(process, BOX_CAPTION)
        subprocess.run(["import", "-window", "root", "-trim", "+repage",
                        os.path.join(SCREENSHOTS, "wine-config-dsn.png")], check=True, timeout=STEP_S)
        self.close_box(process)
        self.keys("Tab", "space")        # OK saves the data source
        answer = self.answer(process, STEP_S)
        self.assertEqual(answer, {"result": "1"})
        self.assert_saved("wine_dsn")
        log = self.log_text()
        self.assertIn("TryPing : this build has no network layer to test a connection with", log)
        self.assertIn("ConfigDSN : User click OK button on DSN config", log)

    def test_config_dsn_dialog_edits_a_stored_data_source(self):
        added = self.probe("add-quiet", "DSN=edited_in_dialog", "SERVER=db.example.net", "UID=analyst",
                           "PWD=pa;ss", "SSL=1", "TSTPATH=C:\\certs\\ca.pem")
        self.assertEqual(self.answer(added, STEP_S), {"result": "1"})
        process = self.probe("change-with-window", "DSN=edited_in_dialog")
        self.focus_window(process)
        self.keys("Tab", "Tab", "Tab")   # Server Host, Port, Username: the stored values, the user selected
        self.type("editor")
        # Password, SSL Enabled (checked: the certificate controls are enabled), Debug, Certificate Path, "..",
        # Connect. OK would refuse a field the dialog did not fill from the registry (the password above all).
        self.keys(*(["Tab"] * (6 + ENABLED_SHARED_ROWS)), "space")
        self.close_box(process)          # the "cannot test" box
        self.keys("Tab", "space")        # OK
        self.assertEqual(self.answer(process, STEP_S), {"result": "1"})
        stored = self.registry(ODBC_INI + "\\edited_in_dialog")
        self.assertEqual((stored.get("UID"), stored.get("SERVER"), stored.get("SSL"), stored.get("TSTPATH")),
                         ("editor", "db.example.net", "1", "C:\\certs\\ca.pem"))
        self.assertEqual(self.answer(self.probe("open", stored["PWD"]), STEP_S), {"opened": "pa;ss"})

    def test_dialog_102_played_by_keyboard(self):
        process = self.probe("dialog")
        self.focus_window(process)
        self.type("wine_dsn")            # DSN Name, its text selected
        self.keys("Tab")
        self.type("db.example.net")      # Server Host
        self.keys("Tab", "Tab")          # leaving it sets the port; the port is left as set
        self.type("analyst")
        self.keys("Tab")
        self.type("pw")
        self.keys("Tab", "space")        # SSL Enabled: enables the certificate path
        # Debug Enabled, Certificate Path, Mechanism and Transport (the probe's procedure enables no
        # other shared row, nor ".."), Connect.
        self.keys(*(["Tab"] * 5))
        self.keys("space")               # Connect: enables OK, says so in a message box
        self.focus_window(process, "Korvane Plexor")
        subprocess.run(["import", "-window", "root", "-trim", "+repage",
                        os.path.join(SCREENSHOTS, "wine-dsn-dialog.png")], check=True, timeout=STEP_S)
        self.close_box(process, "Korvane Plexor")
        self.keys("Tab", "space")        # OK
        answer = self.answer(process, STEP_S)
        self.assertEqual(answer.get("result"), "ok", answer)
        self.assertEqual(answer["1020"], "wine_dsn")
        self.assertEqual(answer["1017"], "db.example.net")
        self.assertEqual(answer["1002"], "10000")
        self.assertEqual(answer["1018"], "analyst")
        self.assertEqual(answer["1019"], "pw")
        self.assertEqual(answer["tls"], "1")
        for event in ("left 1017;", "clicked 1021;", "clicked 1006;", "clicked 1;"):
            self.assertIn(event, answer["events"])


if __name__ == "__main__":
    unittest.main()
