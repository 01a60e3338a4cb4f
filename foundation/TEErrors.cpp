#include "foundation/TEErrors.h"

#include "foundation/TEDictionary.h"

TEError TEPLCreateError(PLStringRef domain, PLIndex code, PLStringRef description) {
  return TEAdopt(PLErrorCreate(domain, code, TEPLDictionaryCreateMutable({{kPLErrorDescriptionKey, description}})));
}
