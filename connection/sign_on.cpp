/*
 * Turns the sign-on and QOP texts into enum values by searching two constant tables, and lists the
 * connection keys a sign-on needs.
 */
#include "connection/sign_on.h"

namespace plexor::connection {

namespace {

struct SignOnSpelling {
    const char* text;
    SignOn signOn;
};
// Names and numbers share one table, so "3" and "PLAIN" give the same sign-on.
constexpr SignOnSpelling kSpellings[] = {
    {"PLAIN", SignOn::UserAndPassword}, {"3", SignOn::UserAndPassword}, {"2", SignOn::UserOnly},
    {"NONE", SignOn::NoSasl},           {"0", SignOn::NoSasl},
    {"GSSAPI", SignOn::Kerberos},       {"1", SignOn::Kerberos},
    {"TOKEN", SignOn::Token},
};

struct QopSpelling {
    const char* text;
    Qop qop;
};
constexpr QopSpelling kQopSpellings[] = {
    {"auth", Qop::Auth}, {"auth-int", Qop::AuthInt}, {"auth-conf", Qop::AuthConf}};

}  // namespace

SignOn signOnOf(const char* text) {
    // Null is tested before the first character is read; an empty text takes the default here and
    // never reaches the search.
    if (text == nullptr || *text == '\0') return SignOn::UserAndPassword;
    for (const SignOnSpelling& spelling : kSpellings) {
        if (sameName(text, spelling.text)) return spelling.signOn;
    }
    return SignOn::Unknown;
}

Qop qopOf(const char* text) {
    if (text == nullptr || *text == '\0') return Qop::Auth;
    for (const QopSpelling& spelling : kQopSpellings) {
        if (sameName(text, spelling.text)) return spelling.qop;
    }
    // A text no row matches stays distinct from an absent one, which gives Auth, so a caller can
    // tell a mistyped value.
    return Qop::Unknown;
}

std::vector<ConnectionKey> requiredKeysOf(SignOn signOn) {
    switch (signOn) {
        case SignOn::UserAndPassword: return {ConnectionKey::User, ConnectionKey::Password};
        case SignOn::UserOnly: return {ConnectionKey::User};
        case SignOn::Token: return {ConnectionKey::Token};
        case SignOn::NoSasl:
        case SignOn::Kerberos:  // the credentials are the user's Kerberos tickets
        case SignOn::Unknown: break;
    }
    // Unknown also ends here, so an empty list does not prove the sign-on valid.
    return {};
}

}  // namespace plexor::connection
