#!/bin/sh
# Makes throwaway TLS material for tests in DIR:
#   ca.pem ca.key                 a certificate authority
#   server.pem server.key         localhost / 127.0.0.1, signed by the CA
#   wrong-host.pem wrong-host.key wrong.example only, signed by the CA
#   lookup.pem lookup.key         rest.example.net (the endpoint lookup's host in tests),
#                                 localhost / 127.0.0.1, signed by the CA
#   self-signed.pem self-signed.key
#                                 localhost / 127.0.0.1, signed by itself
# Usage: tools/make-tls-material.sh DIR
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir"
cd "$dir"
days=3650
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

openssl req -x509 $key -keyout ca.key -out ca.pem -days $days -subj "/CN=Plexor Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

signed_by_ca() {
    name=$1 common_name=$2 names=$3
    openssl req $key -keyout "$name.key" -out "$name.csr" -subj "/CN=$common_name" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
        "$names" > "$name.ext"
    openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$name.pem" -days $days \
        -extfile "$name.ext" 2>/dev/null
    rm -f "$name.csr" "$name.ext"
}
signed_by_ca server localhost "DNS:localhost,IP:127.0.0.1"
signed_by_ca wrong-host wrong.example "DNS:wrong.example"
signed_by_ca lookup rest.example.net "DNS:rest.example.net,DNS:localhost,IP:127.0.0.1"

openssl req -x509 $key -keyout self-signed.key -out self-signed.pem -days $days -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
rm -f ca.srl
chmod 600 ./*.key
