#include "connection/sign_on.h"

namespace plexor::connection {

namespace {

struct SignOnSpelling {
    const char* text;
    SignOn signOn;
};
constexpr SignOnSpelling kSpellings[] = {
    {"PLAIN", SignOn::UserAndPassword}, {"3", SignOn::UserAndPassword}, {"2", SignOn::UserOnly},
    {"NONE", SignOn::NoSasl},           {"0", SignOn::NoSasl},
};

}  // namespace

SignOn signOnOf(const char* text) {
    if (text == nullptr || *text == '\0') return SignOn::UserAndPassword;
    for (const SignOnSpelling& spelling : kSpellings) {
        if (sameName(text, spelling.text)) return spelling.signOn;
    }
    return SignOn::Unknown;
}

std::vector<ConnectionKey> requiredKeysOf(SignOn signOn) {
    switch (signOn) {
        case SignOn::UserAndPassword: return {ConnectionKey::User, ConnectionKey::Password};
        case SignOn::UserOnly: return {ConnectionKey::User};
        case SignOn::NoSasl:
        case SignOn::Unknown: break;
    }
    return {};
}

}  // namespace plexor::connection
