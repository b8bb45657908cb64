#!/usr/bin/env bash
# Cross-builds the driver's third-party libraries for 64-bit Windows with
# mingw-w64, from Debian's own source packages of the versions this machine
# has installed for the Linux build: OpenSSL 3 (libraries only), libcurl over
# that OpenSSL, and Thrift's C++ library (static, over the same OpenSSL, with
# the Boost headers of libboost-dev). Everything is static, so the DLL that
# links them imports only system DLLs.
#
#   bash tools/windows-deps.sh CACHE
#
# CACHE keeps one install prefix per library, named by the source version of
# the installed binary package (CACHE/openssl-3.0.19-1~deb12u2, and
# CACHE/curl-7.88.1-10+deb12u15@openssl-3.0.19-1~deb12u2 for a library built
# over OpenSSL): a prefix that is already complete is used as it is, so only a
# new version builds again. Its .complete file names the version built (the
# newest bookworm serves where a later update has replaced the installed
# one). The prefixes go as CMake settings into CACHE/prefixes.cmake
# for the cross project.
# The sources come through a private apt source list (deb-src of bookworm,
# bookworm-updates and bookworm-security): the machine's own apt
# configuration is neither read nor changed.
set -euo pipefail
shopt -s inherit_errexit

cache="$(realpath -m "$1")"
jobs="${JOBS:-6}"
host=x86_64-w64-mingw32
toolchain="$(realpath "$(dirname "$0")/../setup/windows/mingw-w64-x86_64.cmake")"
mkdir -p "$cache"

apt_dir="$cache/apt"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  # apt's download user cannot write into a root-owned cache.
  -o APT::Sandbox::User=root -qq)
lists_fetched=0

fetchLists() {
  [ "$lists_fetched" = 1 ] && return
  mkdir -p "$apt_dir/lists/partial"
  cat >"$apt_dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
  apt-get "${apt_options[@]}" update </dev/null
  lists_fetched=1
}

# The source version of the installed binary package $1.
installedSourceVersion() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# Unpacks source package $1 at version $2 into directory $3; an installed
# version that the archive no longer serves (a later update replaced it)
# falls back to the newest one bookworm has.
unpackSource() {
  local package="$1" version="$2" into="$3"
  fetchLists
  rm -rf "$into" && mkdir -p "$into"
  (cd "$into" && { apt-get "${apt_options[@]}" source "$package=$version" </dev/null 2>/dev/null ||
                   apt-get "${apt_options[@]}" source "$package" </dev/null; })
}

# The unpacked source tree in $1 (apt-get source leaves one folder).
sourceTree() {
  find "$1" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# Runs a build step with its output in $work/log, shown only when it fails.
quietly() {
  "$@" >>"$work/log" 2>&1 || { tail -n 40 "$work/log" >&2; return 1; }
}

buildOpenssl() {
  local prefix="$1" work="$2"
  local tree
  tree="$(sourceTree "$work")"
  (cd "$tree" &&
   quietly ./Configure mingw64 --cross-compile-prefix="$host-" --prefix="$prefix" --libdir=lib no-shared no-tests &&
   quietly make -j"$jobs" build_libs &&
   quietly make install_dev)
}

# FindOpenSSL's results, given: the toolchain looks for libraries in the
# cross compiler's own root only.
opensslSettings() {
  # (On Windows FindOpenSSL reads them as LIB_EAY and SSL_EAY.)
  echo "-DOPENSSL_INCLUDE_DIR=$1/include -DLIB_EAY=$1/lib/libcrypto.a -DSSL_EAY=$1/lib/libssl.a"
}

buildCurl() {
  local prefix="$1" work="$2" openssl="$3"
  local tree
  tree="$(sourceTree "$work")"
  quietly cmake -S "$tree" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_OPENSSL=ON $(opensslSettings "$openssl") \
    -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DENABLE_MANUAL=OFF \
   
  quietly cmake --build "$work/build" -j"$jobs"
  quietly cmake --install "$work/build"
}

buildThrift() {
  local prefix="$1" work="$2" openssl="$3"
  local tree
  tree="$(sourceTree "$work")"
  # Thrift's headers include Boost's: a folder that holds only boost/, so the
  # cross compiler sees no other host header.
  mkdir -p "$work/boost-only"
  ln -sfn /usr/include/boost "$work/boost-only/boost"
  # Thrift names some Windows headers as Windows' own file system spells
  # them (Windows.h, WS2tcpip.h); mingw-w64's are in lower case.
  mkdir -p "$work/header-case"
  local header
  for header in $(grep -rhoE '#include <[A-Za-z0-9_]*[A-Z][A-Za-z0-9_]*\.h>' "$tree/lib/cpp/src" |
                  sed 's/.*<\(.*\)>/\1/' | sort -u); do
    local lower="/usr/share/mingw-w64/include/${header,,}"
    if [ -f "$lower" ]; then ln -sfn "$lower" "$work/header-case/$header"; fi
  done
  quietly cmake -S "$tree" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_COMPILER=OFF -DBUILD_TESTING=OFF -DBUILD_TUTORIALS=OFF \
    -DBUILD_C_GLIB=OFF -DBUILD_JAVA=OFF -DBUILD_JAVASCRIPT=OFF -DBUILD_NODEJS=OFF -DBUILD_PYTHON=OFF \
    -DBUILD_KOTLIN=OFF -DWITH_LIBEVENT=OFF -DWITH_ZLIB=OFF -DWITH_QT5=OFF \
    -DWITH_OPENSSL=ON $(opensslSettings "$openssl") \
    -DBoost_INCLUDE_DIR="$work/boost-only" -DBoost_NO_SYSTEM_PATHS=ON \
    -DCMAKE_CXX_FLAGS="-DTHRIFT_STATIC_DEFINE -I$work/header-case"
  quietly cmake --build "$work/build" -j"$jobs"
  quietly cmake --install "$work/build"
  # Thrift's installed headers need the Boost ones beside them.
  ln -sfn /usr/include/boost "$prefix/include/boost"
}

# ensure NAME KEY BUILDER [ARGS...]: the prefix CACHE/NAME-KEY, built by
# BUILDER PREFIX WORK [ARGS...] from source package NAME unless it is there.
# Prints the prefix.
ensure() {
  local name="$1" key="$2" builder="$3"
  shift 3
  local prefix="$cache/$name-$key"
  if [ ! -f "$prefix/.complete" ]; then
    local work="$cache/work/$name"
    local started=$SECONDS
    rm -rf "$prefix"
    mkdir -p "$cache/work"
    unpackSource "$name" "${key%%@*}" "$work" >"$cache/work/$name-source.log" 2>&1 ||
      { cat "$cache/work/$name-source.log" >&2; return 1; }
    # The version built: the installed one's, or bookworm's newest where the
    # archive no longer serves it.
    local built
    built="$(dpkg-parsechangelog -l "$(sourceTree "$work")/debian/changelog" -S Version)"
    "$builder" "$prefix" "$work" "$@" >&2
    echo "$built" >"$prefix/.complete"
    rm -rf "$work"
    echo "windows-deps: built $name $built (for $key) in $((SECONDS - started)) s" >&2
  fi
  echo "$prefix"
}

openssl_version="$(installedSourceVersion libssl-dev)"
openssl="$(ensure openssl "$openssl_version" buildOpenssl)"
curl="$(ensure curl "$(installedSourceVersion libcurl4-openssl-dev)@openssl-$openssl_version" buildCurl "$openssl")"
thrift="$(ensure thrift "$(installedSourceVersion libthrift-dev)@openssl-$openssl_version" buildThrift "$openssl")"

cat >"$cache/prefixes.cmake.new" <<EOF
set(PLEXOR_WINDOWS_OPENSSL "$openssl")
set(PLEXOR_WINDOWS_CURL "$curl")
set(PLEXOR_WINDOWS_THRIFT "$thrift")
EOF
mv "$cache/prefixes.cmake.new" "$cache/prefixes.cmake"
