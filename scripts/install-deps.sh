#!/bin/sh
# Installs the Debian 12 packages the build and the tests need; installs
# nothing when they are all present already.
set -e
PACKAGES="g++ cmake ninja-build pkg-config git
  libboost1.81-dev libcli11-dev libexpat1-dev libdeflate-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  media-types iproute2 util-linux procps curl litmus rclone cadaver chromium
  clang-14 libclang-rt-14-dev clang-format"
# Mounting clients in the peer tests: davfs2; gio with gvfs's dav backend and
# its FUSE view, under a private D-Bus session; fuse3 for /dev/fuse and
# fusermount3; python3 receives davfs2's syslog for its debug output.
PACKAGES="$PACKAGES davfs2 fuse3 gvfs-backends gvfs-fuse libglib2.0-bin dbus python3"
# The fault tests put the content root on loop-mounted images: ext4 for the
# power cut, XFS for copy-on-write clones.
PACKAGES="$PACKAGES e2fsprogs xfsprogs"
# libfuse3-dev builds the fault tests' file system that hangs on demand.
PACKAGES="$PACKAGES libfuse3-dev"
# sitecopy publishes a local tree and fetches it back over WebDAV.
PACKAGES="$PACKAGES sitecopy"
# Dictation: the speech engine and its US English model; the recordings
# with transcripts the voice tests and benchmarks decode; sox makes the
# browser tests' microphone file.
PACKAGES="$PACKAGES libpocketsphinx-dev pocketsphinx-en-us pocketsphinx-testdata pocketsphinx sox"
# The load test drives the server with wrk; benchmarks also use nginx-light.
PACKAGES="$PACKAGES wrk"
# test-busy.sh keeps cores busy with stress-ng.
PACKAGES="$PACKAGES stress-ng"
# Benchmarks: nginx-light to compare with, ripgrep for the search, time and
# bc for the voice engine's batch decoder.
if [ "${1:-}" = "--bench" ]; then PACKAGES="$PACKAGES nginx-light ripgrep time bc"; fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Node.js may come from elsewhere than Debian (with its own npm): only when
# no node and npm are on PATH are Debian's packages installed.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing="$missing nodejs npm"
fi
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
