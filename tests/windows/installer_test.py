"""The Windows installer under Wine, each test in a Wine prefix of its own (64-bit only, as Debian's
Wine is): a silent install puts the DLLs under Program Files and registers the driver with the ODBC
Driver Manager and in Add/Remove Programs; the silent uninstall that entry names removes both and
leaves the data sources alone; the usage count is shared with other installations of the driver.
Environment (packaging/windows/installer.cmake): PLEXOR_INSTALLER, the DLLs it packages
(PLEXOR_INSTALLER_DRIVER, PLEXOR_INSTALLER_SETUP), PLEXOR_DRIVER_NAME, PLEXOR_VERSION, and
optionally PLEXOR_DRIVER_HARNESS, a program run on the installed driver (exit status 0 when it loaded).
"""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

INSTALLER = os.environ["PLEXOR_INSTALLER"]
DRIVER = os.environ["PLEXOR_DRIVER_NAME"]
HARNESS = os.environ.get("PLEXOR_DRIVER_HARNESS", "")
START_S = 180  # the first start makes the Wine prefix
STEP_S = 60  # one program and whatever it started: generous for a loaded machine, bounded still
ODBCINST = r"HKLM\SOFTWARE\ODBC\ODBCINST.INI"
DRIVER_KEY = ODBCINST + "\\" + DRIVER
DRIVERS_LIST = ODBCINST + r"\ODBC Drivers"
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + DRIVER
DEFAULT_FOLDER = "C:\\Program Files\\" + DRIVER
# The installed files and the DLLs they must be copies of.
INSTALLED = {"plexorodbc.dll": os.environ["PLEXOR_INSTALLER_DRIVER"],
             "plexor_setup.dll": os.environ["PLEXOR_INSTALLER_SETUP"]}
# A user's and a system data source of the driver, as an administrator writes them.
DATA_SOURCES = [(r"HKCU\Software\ODBC\ODBC.INI", "kept_dsn"), (r"HKLM\SOFTWARE\ODBC\ODBC.INI", "kept_system_dsn")]


class InstallerTest(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="plexor-wine-installer-")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        # Silent runs show nothing: no X server is needed, nor used if one is around.
        self.env.pop("DISPLAY", None)
        self.first_start = True

    def tearDown(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=STEP_S, stdin=subprocess.DEVNULL)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def wine(self, *command):
        """Runs a Windows program and waits for every process of the prefix to end (the uninstaller
        runs from a copy of itself that it starts and leaves running); its exit status."""
        timeout = START_S if self.first_start else STEP_S
        self.first_start = False
        status = subprocess.run(["wine", *command], env=self.env, timeout=timeout, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=STEP_S, check=True)
        return status

    def install(self, *flags):
        self.assertEqual(self.wine(INSTALLER, "/S", *flags), 0)

    def uninstall(self):
        """What Add/Remove Programs runs to uninstall without questions."""
        command = self.registry(UNINSTALL_KEY)["QuietUninstallString"]
        self.assertEqual(self.wine(*shlex.split(command)), 0)

    def registry(self, key):
        """A registry key's values as reg prints them (a DWORD as 0x...); empty when there is no such key."""
        # Into a file, not a pipe: a wineserver that reg starts keeps a pipe open for seconds after reg ends.
        with tempfile.TemporaryFile() as listed:
            subprocess.run(["wine", "reg", "query", key], env=self.env, stdout=listed, stderr=subprocess.DEVNULL,
                           timeout=START_S, stdin=subprocess.DEVNULL)
            listed.seek(0)
            text = listed.read().decode("utf-8", errors="replace")
        return dict(re.findall(r"(?m)^    (.*?)    REG_\w+(?:    (.*?))?\r?$", text))

    def set_value(self, key, name, value, kind="REG_SZ"):
        subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"], env=self.env,
                       check=True, timeout=START_S, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    def unix_path(self, windows_path):
        drive, rest = windows_path.split(":\\", 1)
        self.assertEqual(drive, "C")
        return os.path.join(self.prefix, "drive_c", *rest.split("\\"))

    def assert_files(self, folder, present):
        for name, source in INSTALLED.items():
            path = self.unix_path(folder + "\\" + name)
            if present:
                with open(path, "rb") as installed, open(source, "rb") as packaged:
                    self.assertTrue(installed.read() == packaged.read(), "%s is not %s" % (path, source))
            else:
                self.assertFalse(os.path.exists(path), path)

    def assert_registered(self, folder, usage_count):
        self.assertEqual(self.registry(DRIVER_KEY), {
            "Driver": folder + "\\plexorodbc.dll", "Setup": folder + "\\plexor_setup.dll", "APILevel": "1",
            "ConnectFunctions": "YYN", "DriverODBCVer": "03.00", "FileUsage": "0", "SQLLevel": "0",
            "UsageCount": usage_count})
        self.assertEqual(self.registry(DRIVERS_LIST).get(DRIVER), "Installed")

    def test_a_silent_install_registers_and_its_uninstall_removes_all_but_the_data_sources(self):
        self.install()
        self.assert_registered(DEFAULT_FOLDER, "0x1")
        self.assert_files(DEFAULT_FOLDER, present=True)
        entry = self.registry(UNINSTALL_KEY)
        self.assertEqual((entry["DisplayVersion"], entry["InstallLocation"], entry["QuietUninstallString"]),
                         (os.environ["PLEXOR_VERSION"], DEFAULT_FOLDER, '"%s\\uninstall.exe" /S' % DEFAULT_FOLDER))
        if HARNESS:
            self.assertEqual(self.wine(HARNESS, self.registry(DRIVER_KEY)["Driver"]), 0)
        # Installing over the installation again is still one installation.
        self.install()
        self.assert_registered(DEFAULT_FOLDER, "0x1")

        for key, name in DATA_SOURCES:
            self.set_value(key + "\\" + name, "Driver", DRIVER)
            self.set_value(key + "\\" + name, "SERVER", "db.example.net")
            self.set_value(key + "\\ODBC Data Sources", name, DRIVER)
        self.uninstall()
        self.assertEqual(self.registry(DRIVER_KEY), {})
        self.assertNotIn(DRIVER, self.registry(DRIVERS_LIST))
        self.assertEqual(self.registry(UNINSTALL_KEY), {})
        self.assertFalse(os.path.exists(self.unix_path(DEFAULT_FOLDER)))
        for key, name in DATA_SOURCES:
            self.assertEqual(self.registry(key + "\\" + name), {"Driver": DRIVER, "SERVER": "db.example.net"})
            self.assertEqual(self.registry(key + "\\ODBC Data Sources").get(name), DRIVER)

    def test_a_driver_another_installation_uses_stays_after_the_uninstall(self):
        """Another product's installation of the driver counts in UsageCount: the uninstall leaves the
        driver with it (registration and files) and removes only its own entry. Installed in a folder
        of its own (/D), where an install over it without /D goes too."""
        self.set_value(DRIVER_KEY, "UsageCount", "1", "REG_DWORD")
        self.set_value(DRIVERS_LIST, DRIVER, "Installed")
        folder = "C:\\ODBC\\Plexor"
        self.install("/D=" + folder)
        self.assert_registered(folder, "0x2")
        self.install()
        self.assert_registered(folder, "0x2")
        self.uninstall()
        self.assert_registered(folder, "0x1")
        self.assert_files(folder, present=True)
        self.assertEqual(self.registry(UNINSTALL_KEY), {})
        self.assertFalse(os.path.exists(self.unix_path(folder + "\\uninstall.exe")))


if __name__ == "__main__":
    unittest.main()
