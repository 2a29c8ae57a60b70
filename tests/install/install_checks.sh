#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks the desktop-application layout.
set -euo pipefail
build_dir="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/quorvin bin/quorvin-cli share/quorvin/python/quorvin_service.py \
         share/quorvin/assets/image/icon.png share/quorvin/assets/image/d_save.png \
         share/applications/quorvin.desktop share/mime/packages/quorvin.xml \
         share/icons/hicolor/scalable/apps/quorvin.svg; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
for px in 16 22 24 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${px}x${px}/apps/quorvin.png" ] || fail "missing ${px}px icon"
done
# every Python module of the helper is carried, not only the first one
for py in "$(dirname "$0")"/../../python/*.py; do
  [ -e "$prefix/share/quorvin/python/$(basename "$py")" ] || fail "helper module $(basename "$py") not installed"
done
[ -x "$prefix/bin/quorvin" ] || fail "quorvin not executable"
desktop-file-validate "$prefix/share/applications/quorvin.desktop" || fail "desktop file invalid"
grep -q '^MimeType=application/x-quorvin-project;$' "$prefix/share/applications/quorvin.desktop" \
  || fail "desktop file does not claim the project type"
python3 - "$prefix/share/mime/packages/quorvin.xml" <<'PY' || fail "MIME package invalid"
import sys, xml.etree.ElementTree as ET
ns = "{http://www.freedesktop.org/standards/shared-mime-info}"
t = ET.parse(sys.argv[1]).getroot().find(ns + "mime-type")
assert t.get("type") == "application/x-quorvin-project"
assert [g.get("pattern") for g in t.findall(ns + "glob")] == ["*.oop"]
PY
echo "install layout ok"
