#!/bin/sh
# Makes the development PKI in the build tree (never in the sources: it holds private keys):
#   ca.pem                       the authority that signs the studio's client identity and the cameras
#   clientkey.p12                the studio's client identity (certificate and key, PKCS#12)
#   camera.pem, camera.key       a camera's server certificate and key
#   camera-other.pem/.key        a second camera certificate, for a camera whose certificate changed
#   stranger.p12                 a client identity from another authority, which cameras refuse
#   web.pem, web.key             a web server's certificate for 127.0.0.1 and localhost (test peers over HTTPS)
#   make-dev-certificates.sh OPENSSL OUTDIR PASSPHRASE
set -eu

openssl=$1
out=$2
pass=$3
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/pravelo-certs.XXXXXX")
trap 'rm -rf "$work"' EXIT
umask 077

days=3650
"$openssl" req -x509 -newkey rsa:2048 -nodes -days "$days" -subj "/CN=Pravelo Development CA" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null

leaf() { # name, common name, extended key usage
    "$openssl" req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=%s\n' "$3" >"$work/$1.ext"
    "$openssl" x509 -req -in "$work/$1.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
        -days "$days" -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}

leaf client "Pravelo Studio" clientAuth
leaf camera "Pravelo Camera" serverAuth
leaf camera-other "Pravelo Camera" serverAuth
leaf web "localhost" "serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost"
"$openssl" pkcs12 -export -inkey "$work/client.key" -in "$work/client.pem" -name "Pravelo Studio" \
    -passout "pass:$pass" -out "$work/clientkey.p12"

"$openssl" req -x509 -newkey rsa:2048 -nodes -days "$days" -subj "/CN=Stranger" \
    -keyout "$work/stranger.key" -out "$work/stranger.pem" 2>/dev/null
"$openssl" pkcs12 -export -inkey "$work/stranger.key" -in "$work/stranger.pem" -name "Stranger" \
    -passout "pass:$pass" -out "$work/stranger.p12"

for f in ca.pem clientkey.p12 camera.pem camera.key camera-other.pem camera-other.key stranger.p12 web.pem web.key; do
    cp "$work/$f" "$out/$f"
done
