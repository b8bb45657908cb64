"""A private Wine prefix for a test class, with the driver registered as an installer registers it.

    prefix = WinePrefix("plexor-wine-")        # a temporary WINEPREFIX; prefix.env for subprocesses
    prefix.register_driver(library)            # HKLM ODBCINST.INI "Korvane Plexor": Driver and Setup
    prefix.end()                               # wineserver -k for this prefix, the folder removed
"""
import os
import shutil
import subprocess
import tempfile

DRIVER = "Korvane Plexor"
START_S = 180  # the first start makes the prefix
STEP_S = 60


def windows_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    def __init__(self, name):
        self.folder = tempfile.mkdtemp(prefix=name)
        # A UTF-8 locale: Wine reads the programs' arguments in the Unix encoding.
        self.env = dict(os.environ, WINEPREFIX=self.folder, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        LANG="C.UTF-8")
        self.env.pop("LC_ALL", None)

    def register_driver(self, library):
        """The driver's entry as an installer writes it. Debian's Wine (8.0) loads ConfigDSN from the
        library its Driver value names (later Wine and Windows read Setup), so both name library."""
        entry = windows_path(library).replace("\\", "\\\\")
        script = os.path.join(self.folder, "plexor.reg")
        with open(script, "w") as out:
            out.write('REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBCINST.INI\\%s]\n'
                      '"Driver"="%s"\n"Setup"="%s"\n\n'
                      '[HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBCINST.INI\\ODBC Drivers]\n'
                      '"%s"="Installed"\n' % (DRIVER, entry, entry, DRIVER))
        subprocess.run(["wine", "reg", "import", script], env=self.env, check=True, timeout=START_S,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=STEP_S, stdin=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)
