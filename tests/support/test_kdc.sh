#!/bin/sh
# Makes a throwaway MIT Kerberos realm, PLEXOR.TEST, in FOLDER and runs its
# KDC on 127.0.0.1:PORT in the foreground (this process becomes krb5kdc, so
# its PID stops it). Used by the test helpers test_kdc.cpp and testkdc.py.
#
#   test_kdc.sh FOLDER PORT
#
# Everything lives in FOLDER: krb5.conf (for clients: KRB5_CONFIG), kdc.conf
# (KRB5_KDC_PROFILE), the database, and the keytabs
#   service.keytab  hive/localhost@PLEXOR.TEST, the test server's principal
#   alice.keytab    alice@PLEXOR.TEST, a user
#   brief.keytab    brief@PLEXOR.TEST, a user whose tickets live 4 seconds
# The machine's /etc/krb5.conf is never read. It prints "kdc ready" once the
# realm is made, just before the KDC starts listening.
set -eu
folder=$1
port=$2
realm=PLEXOR.TEST

cat >"$folder/krb5.conf" <<CONF
[libdefaults]
  default_realm = $realm
  dns_lookup_kdc = false
  dns_lookup_realm = false
  dns_canonicalize_hostname = false
  rdns = false
  udp_preference_limit = 1
  ignore_acceptor_hostname = false
[realms]
  $realm = {
    kdc = 127.0.0.1:$port
  }
[domain_realm]
  localhost = $realm
CONF

cat >"$folder/kdc.conf" <<CONF
[kdcdefaults]
  kdc_listen = 127.0.0.1:$port
  kdc_tcp_listen = 127.0.0.1:$port
[realms]
  $realm = {
    database_name = $folder/principal
    key_stash_file = $folder/stash
    acl_file = $folder/kadm5.acl
    max_life = 1h
    max_renewable_life = 0
    supported_enctypes = aes256-cts-hmac-sha1-96:normal
  }
[logging]
  kdc = FILE:$folder/kdc.log
  admin_server = FILE:$folder/kadmin.log
  default = FILE:$folder/krb5.log
CONF

export KRB5_CONFIG="$folder/krb5.conf" KRB5_KDC_PROFILE="$folder/kdc.conf"
# The master password protects nothing: the realm is gone with the folder.
kdb5_util create -s -r "$realm" -P throwaway-master >/dev/null 2>&1
kadmin.local >"$folder/kadmin.out" 2>&1 <<ADMIN
addprinc -randkey hive/localhost
ktadd -k $folder/service.keytab hive/localhost
addprinc -randkey alice
ktadd -k $folder/alice.keytab alice
addprinc -randkey -maxlife "4 seconds" brief
ktadd -k $folder/brief.keytab brief
ADMIN
for keytab in service alice brief; do
  [ -s "$folder/$keytab.keytab" ] || { cat "$folder/kadmin.out" >&2; exit 1; }
done
echo "kdc ready"
exec krb5kdc -n -r "$realm" -P "$folder/kdc.pid"
