#!/usr/bin/env bash
# Makes everything the update feed tests serve, in the folder given: a certificate authority and a
# server certificate for 127.0.0.1, two minisign key pairs (the release key and another), and signed
# release archives under files/releases, signed the way releases are. Nothing here is trusted outside the test process.
set -euo pipefail
sign_release="$(cd "$(dirname "$0")/../../../scripts" && pwd)/sign-release"
out=$1
mkdir -p "$out/files/releases"
cd "$out"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=vellum-quills test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
  -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
  -out server.pem 2>/dev/null

minisign -G -W -p release.pub -s release.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null

"${PYTHON3:-python3}" - <<'PY'
import io, tarfile

def archive(path, entries):
    with tarfile.open(path, "w:gz") as tar:
        for name, data in entries:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o755
            tar.addfile(info, io.BytesIO(data))

archive("files/releases/good.tar.gz", [("vellum-quills", b"#!/bin/sh\necho 1.15.0\n")])
archive("files/releases/tampered.tar.gz", [("vellum-quills", b"#!/bin/sh\necho tampered\n")])
archive("files/releases/escape.tar.gz", [("../x", b"#!/bin/sh\necho escaped\n")])
PY

"$sign_release" release.key files/releases/good.tar.gz 1.15.0 good.minisig
"$sign_release" other.key files/releases/good.tar.gz 1.15.0 other-key.minisig
"$sign_release" release.key files/releases/escape.tar.gz 1.15.0 escape.minisig
# An older release's good signature, for a feed that offers those bytes as a newer version.
"$sign_release" release.key files/releases/good.tar.gz 1.13.2 older.minisig
