#!/bin/sh
# Makes throwaway TLS material for tests in DIR:
#   ca.pem ca.key                 a certificate authority
#   server.pem server.key         localhost / 127.0.0.1, signed by the CA
#   wrong-host.pem wrong-host.key wrong.example only, signed by the CA
#   lookup.pem lookup.key         rest.example.net (the endpoint lookup's host in tests),
#                                 localhost / 127.0.0.1, signed by the CA
#   self-signed.pem self-signed.key
#                                 localhost / 127.0.0.1, signed by itself
#   self-signed-wrong-host.pem self-signed-wrong-host.key
#                                 wrong.example only, signed by itself
#   expired.pem expired.key       localhost / 127.0.0.1, signed by the CA, valid in 2020 only
#   client-ca.pem client-ca.key   the CA that client certificates are checked against
#   client.pem client.key         a client certificate of the client CA (key unencrypted)
#   client-encrypted.key          client.key encrypted with the password in client-key-password.txt
#   stranger.pem stranger.key     a client certificate signed by ca.pem, not by the client CA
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

make_ca() {
    name=$1 common_name=$2
    openssl req -x509 $key -keyout "$name.key" -out "$name.pem" -days $days -subj "/CN=$common_name" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_ca ca "Plexor Test CA"
make_ca client-ca "Plexor Test Client CA"

# signed NAME COMMON-NAME EXTENSIONS CA
signed() {
    name=$1 common_name=$2 extensions=$3 ca=$4
    openssl req $key -keyout "$name.key" -out "$name.csr" -subj "/CN=$common_name" 2>/dev/null
    printf '%sbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n' "$extensions" > "$name.ext"
    openssl x509 -req -in "$name.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -out "$name.pem" \
        -days $days -extfile "$name.ext" 2>/dev/null
    rm -f "$name.csr" "$name.ext"
}
server_names() { printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$1"; }
signed server localhost "$(server_names DNS:localhost,IP:127.0.0.1)
" ca
signed wrong-host wrong.example "$(server_names DNS:wrong.example)
" ca
signed lookup rest.example.net "$(server_names DNS:rest.example.net,DNS:localhost,IP:127.0.0.1)
" ca
signed client "Plexor Test Client" "extendedKeyUsage=clientAuth
" client-ca
signed stranger "Plexor Stranger" "extendedKeyUsage=clientAuth
" ca

self_signed() {
    name=$1 common_name=$2 names=$3
    openssl req -x509 $key -keyout "$name.key" -out "$name.pem" -days $days -subj "/CN=$common_name" \
        -addext "subjectAltName=$names" 2>/dev/null
}
self_signed self-signed localhost "DNS:localhost,IP:127.0.0.1"
self_signed self-signed-wrong-host wrong.example "DNS:wrong.example"

# An expired certificate needs dates in the past, which only `openssl ca` sets.
openssl req $key -keyout expired.key -out expired.csr -subj "/CN=localhost" 2>/dev/null
mkdir -p expired-ca
: > expired-ca/index.txt
cat > expired-ca/ca.cnf <<CNF
[ca]
default_ca = expired
[expired]
database = expired-ca/index.txt
new_certs_dir = expired-ca
serial = expired-ca/serial
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
[server]
subjectAltName = DNS:localhost,IP:127.0.0.1
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
CNF
echo 01 > expired-ca/serial
openssl ca -batch -config expired-ca/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem \
    -startdate 20200101000000Z -enddate 20201231000000Z -extensions server -notext 2>/dev/null
rm -rf expired.csr expired-ca

printf 'key-secret\n' > client-key-password.txt
openssl pkey -in client.key -aes256 -passout pass:key-secret -out client-encrypted.key
rm -f ./*.srl
chmod 600 ./*.key
