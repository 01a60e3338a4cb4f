/*
 * Builds the log text for an ad dictionary: a null ad gives a fixed text, and a missing name or
 * unique identifier gives a placeholder, so neither field is left blank.
 */
#include "adserver/TEAdDescription.h"

#include "adserver/impression/TEAdKeys.h"
#include "foundation/TEFormat.h"
#include "protocol_dictionary/TEMessageKeys.h"

std::string TEAdDescription(const TEDictionary& ad) {
  if (!ad) return "[NULL ad]";
  return TEPLStringDescription(
      TEFormat("['%s', %s, %@]",
               TEPLStringToStdString(ad.string(keys::humanReadableName)).value_or("<No Human Readable Name Provided>"),
               TEPLStringToStdString(ad.string(keys::uniqueIdentifier)).value_or("<No Unique ID>"),
               ad.value(keys::privateUniqueIdentifier)));
}
