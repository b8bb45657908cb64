#include "driver/connection_settings.h"

#include "driver/text.h"
#include "platform/protect.h"

namespace plexor::driver {

ConnectionSettings::~ConnectionSettings() { freeTexts(); }

void ConnectionSettings::clear() {
    freeTexts();
    *this = ConnectionSettings();
}

void ConnectionSettings::freeTexts() {
    for (char** text : {&dsn, &driver, &server, &uid, &pwd, &dwName, &certPath, &authMech, &clientCert, &clientKey,
                         &clientKeyPassword, &minTls, &schema})
        wipeAndFreeText(text);
    // A property's value may be a secret the server reads (a token).
    for (auto& property : serverProperties) platform::wipeSecret(property.second);
}

}  // namespace plexor::driver
