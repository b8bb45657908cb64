"""A private unixODBC configuration for tests of real clients (isql, iusql,
pyodbc) through the Driver Manager and the built driver.

    from odbc_sandbox import OdbcSandbox
    SANDBOX = OdbcSandbox("plexor-clients-")   # before pyodbc is imported
    import pyodbc
    SANDBOX.write_data_sources(data_source("plexor_test", server))
    pyodbc.connect(driver_string(server))
    SANDBOX.remove()                           # in tearDownModule

The sandbox is a temporary folder with the build's odbcinst.ini (named by
PLEXOR_ODBCINST; it registers the built driver as "Korvane Plexor"), the
odbc.ini of the user data sources, and the home folder the driver writes its
log into: ODBCSYSINI, ODBCINI and HOME of this process (and of the clients it
starts) point into it.
"""
import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest


class OdbcSandbox:
    def __init__(self, prefix):
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.odbc_ini = os.path.join(self.folder, "odbc.ini")
        shutil.copyfile(os.environ["PLEXOR_ODBCINST"], os.path.join(self.folder, "odbcinst.ini"))
        self.write_data_sources()
        os.environ.update(ODBCSYSINI=self.folder, ODBCINI=self.odbc_ini, ODBCINSTINI="odbcinst.ini",
                          HOME=self.folder)

    def write_data_sources(self, *sections):
        """Replaces the user data sources with the sections given (see data_source)."""
        with open(self.odbc_ini, "w", encoding="utf-8") as ini:
            ini.write("".join(sections))

    def log_text(self):
        """Every log file the driver wrote in this sandbox."""
        paths = sorted(glob.glob(os.path.join(self.folder, "vendrel-logs", "*.log")))
        texts = []
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as log:
                texts.append(log.read())
        return "".join(texts)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def serve(self, **options):
        """A test server for the test module being set up (options as TestServer's): when the module's
        tests end it stops, and then the sandbox goes."""
        from testserver import TestServer

        server = TestServer(**options)
        unittest.addModuleCleanup(self.remove)
        unittest.addModuleCleanup(server.stop)  # cleanups run last in, first out
        return server


def data_source(name, server, host=None, user="tester", password="secret", **settings):
    """An odbc.ini section naming server; settings (SSL=0, DEBUG=1, ...) follow the login."""
    lines = ["[%s]" % name, "Driver=Korvane Plexor", "SERVER=%s" % (host or server.host), "PORT=%d" % server.port,
             "UID=%s" % user, "PWD=%s" % password]
    lines += ["%s=%s" % setting for setting in settings.items()]
    return "\n".join(lines) + "\n"


def driver_string(server, host=None, user="tester", password="secret", **settings):
    """A driver string naming server; settings (SSL=1, ...) come before the login."""
    parts = ["DRIVER={Korvane Plexor}", "SERVER=%s" % (host or server.host), "PORT=%d" % server.port]
    parts += ["%s=%s" % setting for setting in settings.items()]
    parts += ["UID=%s" % user, "PWD=%s" % password]
    return ";".join(parts)


def protected(password):
    """The password as plexor-protect-password (PLEXOR_PROTECT_TOOL) protects it for odbc.ini."""
    done = subprocess.run([os.environ["PLEXOR_PROTECT_TOOL"]], input=(password + "\n").encode(),
                          capture_output=True, check=True, timeout=30)
    return done.stdout.decode().strip()


def run_client(args, stdin_text, timeout=60):
    """Runs a client program with stdin_text as its input: (exit code, stdout, stderr)."""
    done = subprocess.run(args, input=stdin_text.encode(), capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


# Command lines that run the script given on standard input.
PHP_COMMAND = ["php", "-r", "eval(stream_get_contents(STDIN));"]
PERL_COMMAND = ["perl", "-"]
R_COMMAND = ["Rscript", "--vanilla", "-"]


def run_json_client(server, args, script, **environment):
    """Runs a client script against server (its driver string in PLEXOR_DSN, and
    any other PLEXOR_* values given) whose output is one JSON value a line:
    (exit code, the values, stderr)."""
    os.environ["PLEXOR_DSN"] = driver_string(server)
    for name, value in environment.items():
        os.environ["PLEXOR_" + name] = value
    code, out, err = run_client(args, script, timeout=120)
    return code, [json.loads(line) for line in out.splitlines() if line.strip()], err
