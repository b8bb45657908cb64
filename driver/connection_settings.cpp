#include "driver/connection_settings.h"

#include "driver/text.h"

namespace plexor::driver {

ConnectionSettings::~ConnectionSettings() { freeTexts(); }

void ConnectionSettings::clear() {
    freeTexts();
    *this = ConnectionSettings();
}

void ConnectionSettings::freeTexts() {
    for (char** text : {&dsn, &driver, &server, &uid, &pwd, &dwName, &certPath, &authMech}) wipeAndFreeText(text);
}

}  // namespace plexor::driver
