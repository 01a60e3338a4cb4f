#pragma once

#include <string>

#include "foundation/TEDictionary.h"

/// Names a delivered ad in a log line: "['name', the server's identifier, the impression's identifier]".
std::string TEAdDescription(const TEDictionary& ad);
