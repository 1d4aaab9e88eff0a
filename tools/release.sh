#!/usr/bin/env bash
# Builds a signed release for Linux into OUT (default dist/):
#   penvara-amd64-installer.run       a self-contained installer (shell script + tar.gz payload)
#   manifest.json                     the release's version and the installer's SHA-256
#   manifest.json.sig                 the manifest's detached Ed25519 signature, made with KEY; the program
#                                     updates only to a signed manifest of a later version
#   penvara-amd64-installer.run.sig   the installer's own signature, for programs older than the manifest
#   version.txt                       the release's version
#   penvara-converter-linux-amd64.zip the converter archive the release downloads on its first export
# Usage: tools/release.sh KEY.pem [OUT]
# KEY is the Ed25519 private key (PEM) of the update feed; its public half goes into the build. The feed's
# address is PENVARA_UPDATE_URL (https; default https://updates.penvara.app), where these files are to be
# published.
set -euo pipefail
cd "$(dirname "$0")/.."
key=${1:?usage: tools/release.sh KEY.pem [OUT]}
out=${2:-dist}
feed=${PENVARA_UPDATE_URL:-https://updates.penvara.app}
version=$(sed -n 's/^set(PENVARA_VERSION "\([^"]*\)".*/\1/p' CMakeLists.txt)

# The public key as 64 hexadecimal digits: the last 32 bytes of its DER form.
public_key=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \n')
[[ ${#public_key} -eq 64 ]] || { echo "release.sh: $key is not an Ed25519 private key" >&2; exit 1; }

# The converter archive as the development build makes it; the release downloads it from the feed.
tools/setup.sh >/dev/null
converter=build/converter/pandoc.zip
converter_sha=$(sha256sum "$converter" | cut -d' ' -f1)

generator=()
[[ -f build-release/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S . -B build-release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DPENVARA_BUILD_TESTS=OFF \
  -DPENVARA_RELEASE=ON -DPENVARA_VERSION="$version" -DPENVARA_UPDATE_URL="$feed" \
  -DPENVARA_UPDATE_PUBLIC_KEY="$public_key" \
  -DPENVARA_CONVERTER_ARCHIVE_URL="$feed/penvara-converter-linux-amd64.zip" \
  -DPENVARA_CONVERTER_ARCHIVE_SHA256="$converter_sha" >/dev/null
cmake --build build-release -j"$(nproc)"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR= cmake --install build-release --prefix "$stage/tree" --strip >/dev/null
mkdir -p "$out"
installer="$out/penvara-amd64-installer.run"
{ cat packaging/installer_head.sh; tar -C "$stage/tree" -cz --owner=0 --group=0 .; } > "$installer.part"
chmod 755 "$installer.part"
mv -f "$installer.part" "$installer"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$installer" -out "$installer.sig"
installer_sha=$(sha256sum "$installer" | cut -d' ' -f1)
printf '{"version":"%s","sha256":"%s"}\n' "$version" "$installer_sha" > "$out/manifest.json"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$out/manifest.json" -out "$out/manifest.json.sig"
printf '%s\n' "$version" > "$out/version.txt"
cp -f "$converter" "$out/penvara-converter-linux-amd64.zip"
echo "release $version in $out (update signing key $public_key)"
