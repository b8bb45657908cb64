#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Plexor needs,
# skipping those already installed. Runs unattended (no questions, no stdin).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++
  # Thrift's headers include Boost's, and libthrift-dev does not depend on them.
  libthrift-dev thrift-compiler libboost-dev
  libssl-dev openssl
  libsasl2-dev libsasl2-modules
  # Kerberos sign-on: Cyrus SASL's GSSAPI plug-in, and the throwaway MIT KDC
  # the tests run (kdb5_util, kadmin.local, krb5kdc, kinit).
  libsasl2-modules-gssapi-mit krb5-kdc krb5-admin-server krb5-user
  # Kerberos over HTTP: the driver makes SPNEGO tokens and the test server
  # checks them with MIT's GSS-API.
  libkrb5-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
  unixodbc unixodbc-dev odbcinst
  # The iODBC Driver Manager, for the driver's iODBC build and its tests
  # (iodbctest); its headers are taken below.
  libiodbc2 iodbc
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev googletest
  # The fuzz targets: clang's libFuzzer and its sanitizer runtimes.
  clang-14 libclang-rt-14-dev
  python3-pyodbc python3-thrift
  # Clients nobody here wrote, reading results: pandas over pyodbc, and Qt's
  # QODBC plug-in through PyQt5.
  python3-pandas python3-pyqt5.qtsql libqt5sql5-odbc
  # Clients the parameter tests drive: PHP's odbc extension, Perl's DBD::ODBC.
  php-cli php-odbc libdbd-odbc-perl
  # R's RODBC, for the catalog tests.
  r-cran-rodbc
  lintian file
  # The setup dialogs' GTK module, and its tests in real windows: a private X
  # server, clicks and keys, screenshots, and the accessibility bus to read
  # the fields (GTK 2 only for the test that it refuses to load beside it).
  libgtk-3-dev xvfb xauth xdotool imagemagick dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 libgtk2.0-0
  # The Windows build, cross-built and run under Wine; dpkg-dev unpacks the
  # source packages of its third-party libraries (tools/windows-deps.sh).
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 dpkg-dev
  # The Windows installer: makensis with its 64-bit stubs.
  nsis
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
# Node.js may come from elsewhere than Debian (whose npm then conflicts), so
# only the commands count here.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo -n); fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed"
else
  echo "install-deps: installing ${missing[*]}"
  "${sudo[@]}" apt-get update </dev/null
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
fi

# iODBC's headers, for the driver's iODBC build. Debian 12's unixodbc-dev and
# libiodbc2-dev conflict (one ODBC development setup at a time) although they
# share no file, so the headers are taken out of libiodbc2-dev, of the version
# of libiodbc2 installed, into /usr/local/include/iodbc, where the build looks
# for them as it does in /usr/include/iodbc.
iodbc_headers=/usr/local/include/iodbc
if [ ! -e /usr/include/iodbc/sqlext.h ] && [ ! -e "$iodbc_headers/sqlext.h" ]; then
  echo "install-deps: taking iODBC's headers from libiodbc2-dev into $iodbc_headers"
  unpacked="$(mktemp -d)"
  trap 'rm -rf "$unpacked"' EXIT
  version="$(dpkg-query -W -f='${Version}' libiodbc2)"
  (cd "$unpacked" && apt-get download "libiodbc2-dev=$version" </dev/null)
  dpkg-deb -x "$unpacked"/libiodbc2-dev_*.deb "$unpacked/tree"
  "${sudo[@]}" mkdir -p "$iodbc_headers"
  "${sudo[@]}" cp "$unpacked"/tree/usr/include/iodbc/*.h "$iodbc_headers/"
fi
