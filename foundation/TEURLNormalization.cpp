#include "foundation/TEURLNormalization.h"

#include "foundation/TEArray.h"

namespace {

TEString TEPLURLLowercaseComponent(PLStringRef component) {
  auto text = TEPLStringToStdString(component);
  if (!text) return component;
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return TEStdStringToPLString(*text);
}

TEArray resolveSegments(const TEArray& segments) {
  if (!segments) return nullptr;
  TEMutableArray resolved = TEPLArrayCreateMutable();
  bool endsInSlash = false;
  for (const PLTypeRef segment : segments) {
    const bool stepsUp = PLEqual(segment, PLSTR("..")) && !resolved.empty();
    endsInSlash = stepsUp || PLEqual(segment, PLSTR(".")) || PLEqual(segment, PLSTR(""));
    if (stepsUp) resolved.removeAt(resolved.size() - 1);
    if (!endsInSlash) resolved.append(segment);
  }
  if (endsInSlash) resolved.append(PLSTR(""));
  return resolved;
}

}  // namespace

TEString TEPLURLCopyNormalizedString(PLURLRef url) {
  PLURLComponents parts{};
  if (!PLURLCopyComponents(url, &parts)) return PLURLGetString(url);

  const TEString scheme = TEPLURLLowercaseComponent(TEAdopt(parts.scheme));
  const TEString userInfo = TEAdopt(parts.userInfo);
  const TEString host = TEPLURLLowercaseComponent(TEAdopt(parts.host));
  const TEString port = TEAdopt(parts.port);
  const TEArray path = resolveSegments(TEAdopt(parts.pathComponents));
  const TEString query = TEAdopt(parts.query);
  const TEString fragment = TEAdopt(parts.fragment);

  parts = {scheme, userInfo, host, port, path, query, fragment};
  const TEURL normalized = TEAdopt(PLURLCreateFromComponents(&parts));
  return PLURLGetString(normalized ? normalized.get() : url);
}
