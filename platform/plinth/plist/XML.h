// XML format 1.0: one value inside a <plist> element.
#pragma once

#include <string>
#include <string_view>

#include "platform/plinth/plist/Tree.h"

namespace pl::plist::xml {

/// Ignores a DOCTYPE, so that the use of an entity declared there is an error.
Value read(std::string_view document, PLMutability mutability);
std::string write(PLTypeRef root);

}  // namespace pl::plist::xml
