#pragma once

#include <string_view>

#include "fuzz/Host.h"

namespace fuzz {

// These take bytes as they come. In Readers.cpp.
void readPropertyList(std::string_view input);
void readJSON(std::string_view input);
void readMessage(std::string_view input);

// These use the library while the server and the store answer as a script says. In Uses.cpp.
void showAds(Host& host);
void playRadio(Host& host);
void useAccount(Host& host);

// These first have the library take up what the script says was stored. In StoredState.cpp.
void loadAdCache(Host& host);
void loadEvents(Host& host);
void loadAccounts(Host& host);
void loadRadioClient(Host& host);
void loadResourceIndex(Host& host);

}  // namespace fuzz
