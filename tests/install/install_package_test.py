"""The Debian package of the driver, built with CPack from the build tree.

Its contents, dependencies and lintian's verdict; its maintainer scripts
against a private unixODBC configuration (the usage count); and, under
with_private_system.sh, a real dpkg install, connections through the
installed driver with isql and pyodbc, and a purge that leaves nothing.

The environment (CTest sets it): PLEXOR_PACKAGES (the folder CPack wrote the
packages to), PLEXOR_BUILD_DIR, PLEXOR_VERSION (the project version), PLEXOR_PRIVATE_SYSTEM or
PLEXOR_NO_PRIVATE_SYSTEM (from with_private_system.sh), and what testserver.py
reads.
"""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from testserver import TestServer

DRIVER_NAME = "Korvane Plexor"
PACKAGE = "plexor-odbc"
VERSION = os.environ["PLEXOR_VERSION"]
ARCHITECTURE = subprocess.check_output(["dpkg", "--print-architecture"], text=True).strip()
MULTIARCH = subprocess.check_output(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], text=True,
                                    stderr=subprocess.DEVNULL).strip()
ODBC_DIR = "/usr/lib/%s/odbc" % MULTIARCH
LIBRARY = "libplexorodbc.so." + VERSION
TEMPLATE = "/usr/share/plexor-odbc/odbcinst.ini"
STEP_TIMEOUT_S = 120
MAN_DB_AUTO_UPDATE = "/var/lib/man-db/auto-update"

PACKAGES = os.environ["PLEXOR_PACKAGES"]


def run(args, timeout=STEP_TIMEOUT_S, env=None, stdin_text=""):
    """Runs a command: (exit code, stdout, stderr)."""
    done = subprocess.run(args, input=stdin_text.encode(), capture_output=True, timeout=timeout, env=env)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def checked(args, **options):
    """The standard output of a command that must succeed."""
    status, output, errors = run(args, **options)
    if status != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), status, output, errors))
    return output


def package_file():
    return os.path.join(PACKAGES, "%s_%s_%s.deb" % (PACKAGE, VERSION, ARCHITECTURE))


class PackageTest(unittest.TestCase):
    def test_holds_the_driver_the_tool_the_template_and_the_documents(self):
        listing = checked(["dpkg-deb", "-c", package_file()])
        files = {line.split()[5] + (" -> " + line.split()[7] if line.startswith("l") else "")
                 for line in listing.splitlines() if not line.startswith("d")}
        self.assertEqual(files, {
            "./usr/bin/plexor-protect-password",
            "." + ODBC_DIR + "/" + LIBRARY,
            "." + ODBC_DIR + "/libplexorodbc.so -> " + LIBRARY,
            "." + TEMPLATE,
            "./usr/share/doc/plexor-odbc/README.md",
            "./usr/share/doc/plexor-odbc/changelog.gz",
            "./usr/share/doc/plexor-odbc/copyright",
            "./usr/share/doc/plexor-odbc/examples/odbc.ini",
            "./usr/share/man/man1/plexor-protect-password.1.gz",
        })

    def test_the_template_registers_the_installed_library(self):
        text = checked(["sh", "-c", 'dpkg-deb --fsys-tarfile "$0" | tar -xO ".$1"', package_file(), TEMPLATE])
        self.assertTrue(text.startswith("[%s]\n" % DRIVER_NAME), text)
        self.assertIn("\nDriver = %s/libplexorodbc.so\n" % ODBC_DIR, text)

    def test_depends_on_what_the_driver_links_and_loads_but_no_gui(self):
        fields = checked(["dpkg-deb", "-f", package_file(), "Package", "Version", "Depends"])
        self.assertIn("Package: %s\n" % PACKAGE, fields)
        self.assertIn("Version: %s\n" % VERSION, fields)
        depends = [item.split()[0] for item in fields.split("Depends:", 1)[1].split(",")]
        for needed in ["libc6", "libsasl2-2", "libssl3", "libthrift-0.17.0", "libcurl4", "libstdc++6",
                       "odbcinst", "libodbcinst2", "libsasl2-modules"]:
            self.assertIn(needed, depends)
        self.assertFalse([item for item in depends if re.match(r"lib(gtk|gdk|glib|x11|cairo|pango)", item)],
                         depends)

    def test_the_library_and_its_soname_carry_the_version(self):
        root = tempfile.mkdtemp(prefix="plexor-unpacked-")
        self.addCleanup(shutil.rmtree, root, True)
        checked(["dpkg-deb", "-x", package_file(), root])
        dynamic = checked(["readelf", "-d", root + ODBC_DIR + "/" + LIBRARY])
        self.assertIn("Library soname: [%s]" % LIBRARY, dynamic)

    def test_lintian_reports_no_errors(self):
        status, output, errors = run(["lintian", "--fail-on", "error", package_file()])
        self.assertEqual(status, 0, output + errors)
        self.assertNotRegex(output, r"(?m)^E: ")


class InstallRulesTest(unittest.TestCase):
    def test_the_installed_section_names_the_library_under_the_prefix_given(self):
        prefix = tempfile.mkdtemp(prefix="plexor-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        checked(["cmake", "--install", os.environ["PLEXOR_BUILD_DIR"], "--prefix", prefix])
        sections = [("odbcinst.ini", "libplexorodbc.so")]
        if os.path.exists(os.path.join(os.environ["PLEXOR_BUILD_DIR"], "libplexorodbc-iodbc.so")):
            sections.append(("odbcinst-iodbc.ini", "libplexorodbc-iodbc.so"))
        for section, library in sections:
            with open(prefix + "/share/plexor-odbc/" + section, encoding="utf-8") as ini:
                driver = re.search(r"(?m)^Driver = (.*)$", ini.read()).group(1)
            self.assertEqual(driver, "%s/lib/%s/odbc/%s" % (prefix, MULTIARCH, library))
            self.assertTrue(os.path.isfile(driver))
        self.assertTrue(os.access(prefix + "/bin/plexor-protect-password", os.X_OK))


def usage_count(odbcinst_ini):
    """The driver's UsageCount in odbcinst_ini, or None when it has no section."""
    with open(odbcinst_ini, encoding="utf-8") as ini:
        text = ini.read()
    section = re.search(r"(?ms)^\[%s\]\n(.*?)(?=^\[|\Z)" % re.escape(DRIVER_NAME), text)
    if not section:
        return None
    count = re.search(r"(?m)^UsageCount\s*=\s*(\d+)", section.group(1))
    return int(count.group(1)) if count else 0


class MaintainerScriptTest(unittest.TestCase):
    """The package's scripts run as dpkg runs them, on an unpacked copy of the
    package (DPKG_ROOT) and a private odbcinst.ini (ODBCSYSINI)."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="plexor-root-")
        self.addCleanup(shutil.rmtree, self.root, True)
        checked(["dpkg-deb", "-x", package_file(), self.root])
        self.scripts = os.path.join(self.root, "DEBIAN")
        checked(["dpkg-deb", "-e", package_file(), self.scripts])
        self.config = os.path.join(self.root, "etc")
        os.makedirs(self.config)
        self.odbcinst_ini = os.path.join(self.config, "odbcinst.ini")
        self.data_sources = os.path.join(self.config, "odbc.ini")
        with open(self.data_sources, "w", encoding="utf-8") as ini:
            ini.write("[mine]\nDriver = %s\nSERVER = h\nPORT = 1\n" % DRIVER_NAME)
        self.env = dict(os.environ, DPKG_ROOT=self.root, ODBCSYSINI=self.config, ODBCINI=self.data_sources)

    def script(self, name, *args):
        checked(["sh", os.path.join(self.scripts, name)] + list(args), env=self.env)

    def register_by_hand(self):
        checked(["odbcinst", "-i", "-d", "-f", self.root + TEMPLATE], env=self.env)

    def test_the_package_counts_once_for_as_long_as_it_is_installed(self):
        old = "2.4.2"
        cases = [
            # (name, what another installer registered first, the scripts dpkg runs, the counts after each)
            ("install, upgrade, remove, purge", False,
             [("postinst", "configure"), ("prerm", "upgrade", VERSION), ("postinst", "configure", old),
              ("prerm", "remove"), ("postrm", "remove"), ("postrm", "purge")],
             [1, 1, 1, None, None, None]),
            ("someone else registered it too", True,
             [("postinst", "configure"), ("postinst", "configure", VERSION), ("prerm", "remove"),
              ("postinst", "configure", VERSION), ("prerm", "remove"), ("postrm", "purge")],
             [2, 2, 1, 2, 1, 1]),
            ("a failed removal is undone", False,
             [("postinst", "configure"), ("prerm", "remove"), ("postinst", "abort-remove")],
             [1, None, 1]),
        ]
        for name, by_hand, steps, counts in cases:
            with self.subTest(name):
                if os.path.exists(self.odbcinst_ini):
                    os.remove(self.odbcinst_ini)
                shutil.rmtree(os.path.join(self.root, "var"), ignore_errors=True)
                if by_hand:
                    self.register_by_hand()
                for step, count in zip(steps, counts):
                    self.script(*step)
                    self.assertEqual(usage_count(self.odbcinst_ini), count, step)

    def test_an_upgrade_rewrites_the_section_from_the_new_template(self):
        self.script("postinst", "configure")
        with open(self.odbcinst_ini, encoding="utf-8") as ini:
            text = ini.read()
        with open(self.odbcinst_ini, "w", encoding="utf-8") as ini:
            ini.write(text.replace("Driver=", "Driver=/old"))
        self.script("postinst", "configure", "2.4.2")
        self.assertEqual(usage_count(self.odbcinst_ini), 1)
        self.assertEqual(checked(["odbcinst", "-q", "-d", "-n", DRIVER_NAME], env=self.env).count("/old"), 0)

    def test_a_failing_odbcinst_does_not_block_the_removal(self):
        self.script("postinst", "configure")
        tools = os.path.join(self.root, "failing-tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "odbcinst"), "w", encoding="utf-8") as fake:
            fake.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(tools, "odbcinst"), 0o755)
        self.env["PATH"] = tools + os.pathsep + self.env["PATH"]
        status, _, errors = run(["sh", os.path.join(self.scripts, "prerm"), "remove"], env=self.env)
        self.assertEqual(status, 0, errors)
        self.assertIn("remove it by hand", errors)
        self.assertFalse(os.path.exists(os.path.join(self.root, "var", "lib", PACKAGE)))

    def test_purging_leaves_the_data_sources_and_nothing_of_its_own(self):
        with open(self.data_sources, encoding="utf-8") as ini:
            before = ini.read()
        for step in [("postinst", "configure"), ("prerm", "remove"), ("postrm", "purge")]:
            self.script(*step)
        with open(self.data_sources, encoding="utf-8") as ini:
            self.assertEqual(ini.read(), before)
        self.assertFalse(os.path.exists(os.path.join(self.root, "var", "lib", PACKAGE)))


def overlay_uppers():
    """The upper folders of the overlays mounted on /usr, /etc and /var."""
    uppers = {}
    with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
        for line in mounts:
            fields = line.split()
            separator = fields.index("-")
            if fields[4] in ("/usr", "/etc", "/var") and fields[separator + 1] == "overlay":
                options = dict(option.partition("=")[::2] for option in fields[separator + 3].split(","))
                uppers[fields[4]] = options.get("upperdir")
    return uppers


def written_files(folder):
    """Every file (not folder) below folder, as paths relative to it."""
    found = []
    for place, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(place, name), folder) for name in names]
    return sorted(found)


@unittest.skipIf("PLEXOR_PRIVATE_SYSTEM" not in os.environ,
                 "dpkg runs only on a private /usr, /etc and /var: %s"
                 % os.environ.get("PLEXOR_NO_PRIVATE_SYSTEM", "not started by with_private_system.sh"))
class InstalledPackageTest(unittest.TestCase):
    """dpkg installs the package for real, on the overlays of with_private_system.sh."""

    @classmethod
    def setUpClass(cls):
        cls.private = os.environ["PLEXOR_PRIVATE_SYSTEM"]
        uppers = overlay_uppers()
        expected = {"/" + place: os.path.join(cls.private, place) for place in ("usr", "etc", "var")}
        if uppers != expected:  # never run dpkg on the machine's own files
            raise AssertionError("the private overlays are not mounted: %s" % uppers)
        # man-db's trigger would rebuild the manual index (tens of seconds);
        # its own switch, on the private /var only, makes it skip that.
        if os.path.exists(MAN_DB_AUTO_UPDATE):
            os.remove(MAN_DB_AUTO_UPDATE)
        cls.home = tempfile.mkdtemp(prefix="plexor-home-")
        # unixODBC's own system files, in the private /etc; the user's data
        # sources in a file of the test (unixODBC takes the user's home from
        # the password database, not from HOME).
        cls.env = {key: value for key, value in os.environ.items() if key not in ("ODBCSYSINI", "ODBCINSTINI")}
        cls.user_dsn = os.path.join(cls.home, ".odbc.ini")
        cls.env.update(HOME=cls.home, ODBCINI=cls.user_dsn, DEBIAN_FRONTEND="noninteractive")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    def dpkg(self, *args):
        return checked(["dpkg"] + list(args), env=self.env)

    def write(self, path, text):
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)

    def read(self, path):
        with open(path, encoding="utf-8") as source:
            return source.read()

    def connect_and_query(self, server):
        login = "DRIVER={%s};SERVER=%s;PORT=%d;UID=installer;PWD=s3cret" % (DRIVER_NAME, server.host, server.port)
        output = checked(["isql", "-b", "-k", login], env=self.env,
                         stdin_text="SELECT customer FROM orders WHERE order_id = 1001\n")
        self.assertIn("Ada Lovelace", output)
        program = "\n".join([
            "import sys, pyodbc",
            "connection = pyodbc.connect(sys.argv[1], timeout=30)",
            "print(connection.getinfo(pyodbc.SQL_DRIVER_VER))",
            "print(connection.cursor().execute('SELECT customer FROM orders WHERE order_id = 1002').fetchone()[0])",
            "print(*sorted({line.split()[-1] for line in open('/proc/self/maps') if 'plexorodbc' in line}))",
        ])
        answer = checked(["/usr/bin/python3", "-c", program, login], env=self.env).splitlines()
        major, minor, patch = (int(part) for part in VERSION.split("."))
        self.assertEqual(answer, ["%02d.%02d.%04d" % (major, minor, patch), "Alan Turing",
                                  ODBC_DIR + "/" + LIBRARY])
        logs = sorted(glob.glob(os.path.join(self.home, "vendrel-logs", "odbc-*.log")))
        self.assertTrue(logs)
        first_line = self.read(logs[-1]).split("\n", 1)[0]
        self.assertRegex(first_line, r"^Log start: .* \(Plexor %s\)$" % re.escape(VERSION))

    def test_installs_registers_connects_and_purges_without_a_trace(self):
        system_dsn, user_dsn = "/etc/odbc.ini", self.user_dsn
        odbc_ini_before = self.read(system_dsn) if os.path.exists(system_dsn) else ""
        self.dpkg("-i", package_file())
        self.dpkg("-i", package_file())  # a reinstall counts no second time
        listed = checked(["odbcinst", "-q", "-d", "-n", DRIVER_NAME], env=self.env)
        self.assertIn("Driver=%s/libplexorodbc.so" % ODBC_DIR, listed)
        self.assertIn("UsageCount=1", listed)
        self.assertIn("[%s]" % DRIVER_NAME, checked(["odbcinst", "-q", "-d"], env=self.env))

        with TestServer(user="installer", password="s3cret") as server:
            self.connect_and_query(server)

        mine = "[mine]\nDriver = %s\nSERVER = h\nPORT = 1\n" % DRIVER_NAME
        self.write(system_dsn, odbc_ini_before + mine)
        self.write(user_dsn, mine)
        self.dpkg("--purge", PACKAGE)
        self.assertNotEqual(run(["odbcinst", "-q", "-d", "-n", DRIVER_NAME], env=self.env)[0], 0)
        self.assertNotIn("[%s]" % DRIVER_NAME, run(["odbcinst", "-q", "-d"], env=self.env)[1])
        self.assertEqual(self.read(system_dsn), odbc_ini_before + mine)
        self.assertEqual(self.read(user_dsn), mine)
        self.assertNotEqual(run(["dpkg-query", "-W", PACKAGE], env=self.env)[0], 0)

        # What remains written on the overlays: dpkg's own records, man-db's
        # switch, and the two odbc files this test wrote or the package's
        # scripts rewrote.
        self.assertEqual(written_files(os.path.join(self.private, "usr")), [])
        self.assertEqual([path for path in written_files(os.path.join(self.private, "etc"))
                          if path not in ("odbcinst.ini", "odbc.ini")], [])
        self.assertEqual([path for path in written_files(os.path.join(self.private, "var"))
                          if not path.startswith(("lib/dpkg/", "log/", MAN_DB_AUTO_UPDATE[len("/var/"):]))],
                         [])
        self.assertEqual(glob.glob("/var/lib/dpkg/info/%s.*" % PACKAGE), [])


if __name__ == "__main__":
    unittest.main()
