#include <TevraPlatform/PLCollections.h>
#include <TevraPlatform/PLURL.h>
#include <uriparser/Uri.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/plinth/Support.h"

namespace {

using Part = std::optional<std::string_view>;

/// Views into a URL's text. The path is always there, if only as the empty place where it would stand.
struct Parts {
  Part scheme, netLocation, userInfo, host, port;
  std::string_view path;
  Part query, fragment;
};

Part partOf(const UriTextRangeA& range) {
  return range.first ? Part(std::string_view(range.first, range.afterLast)) : std::nullopt;
}

Part unlessEmpty(std::string_view part) {
  return part.empty() ? std::nullopt : Part(part);
}

std::optional<Parts> parse(std::string_view text) {
  UriUriA uri;
  if (text.empty() || uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), nullptr) != URI_SUCCESS) {
    return std::nullopt;
  }
  Parts parts{.scheme = partOf(uri.scheme),
              .userInfo = partOf(uri.userInfo),
              .port = partOf(uri.portText),
              .query = partOf(uri.query),
              .fragment = partOf(uri.fragment)};
  uriFreeUriMembersA(&uri);

  // uriparser keeps neither the net location nor the path in one piece, and drops the brackets of a host.
  std::string_view rest = text.substr(0, text.find_first_of("?#"));
  if (parts.scheme) rest.remove_prefix(parts.scheme->size() + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::string_view host = rest.substr(0, rest.find('/'));
    parts.netLocation = unlessEmpty(host);
    rest.remove_prefix(host.size());
    if (parts.userInfo) host.remove_prefix(parts.userInfo->size() + 1);
    if (parts.port) host.remove_suffix(parts.port->size() + 1);
    parts.host = unlessEmpty(host);
  }
  parts.path = rest;
  return parts;
}

}  // namespace

struct PLURL final : pl::Object {
  static constexpr pl::Type kType = pl::Type::URL;

  PLURL(pl::Ref<PLStringRef> text, const Parts& partsOfText)
      : Object(kType), string(std::move(text)), parts(partsOfText) {}

  std::string_view text() const { return pl::text(string.get()); }

  bool equals(const Object& other) const override { return text() == static_cast<const PLURL&>(other).text(); }
  size_t hash() const override { return PLHash(string.get()); }
  void describe(std::string& out) const override { out += text(); }

  const pl::Ref<PLStringRef> string;
  const Parts parts;
};

namespace {

/// What is not a URL has no parts.
Parts partsOf(PLURLRef url) {
  return pl::as<PLURL>(url) ? url->parts : Parts();
}

PLStringRef copy(Part part) {
  return part ? pl::makeString(*part).detach() : nullptr;
}

PLURLRef urlOf(std::string_view text) {
  return PLURLCreateWithString(pl::makeString(text).get());
}

bool equalIgnoringCase(Part part, PLStringRef expected) {
  return PLStringCompare(pl::adopt(copy(part)).get(), expected, true) == 0;
}

std::string escapePath(std::string_view path) {
  constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/";
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string escaped;
  for (const char character : path) {
    const auto byte = static_cast<uint8_t>(character);
    if (kAllowed.find(character) != std::string_view::npos) {
      escaped += character;
    } else {
      escaped += {'%', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    }
  }
  return escaped;
}

PLArrayRef copySegments(std::string_view path) {
  if (path.empty()) return nullptr;
  auto segments = pl::adopt(PLArrayCreateMutable());
  while (!path.empty()) {
    path.remove_prefix(1);
    const std::string_view segment = path.substr(0, path.find('/'));
    PLArrayAppendValue(segments.get(), pl::makeString(segment).get());
    path.remove_prefix(segment.size());
  }
  return segments.detach();
}

}  // namespace

PLTypeID PLURLGetTypeID() {
  return static_cast<PLTypeID>(PLURL::kType);
}

PLURLRef PLURLCreateWithString(PLStringRef text) {
  auto string = pl::adopt(PLStringCreateCopy(text));
  const auto parts = parse(pl::text(string.get()));
  return parts ? pl::create<PLURL>(std::move(string), *parts) : nullptr;
}

PLURLRef PLURLCreateWithFileSystemPath(PLStringRef path) {
  return pl::unlessOutOfMemory([&] {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(pl::text(path), error);
    return error ? nullptr : urlOf("file://" + escapePath(absolute.native()));
  });
}

PLURLRef PLURLCreateCopyAppendingPathComponent(PLURLRef url, PLStringRef component) {
  if (!pl::as<PLURL>(url) || !PLStringGetCString(component, nullptr)) return nullptr;
  const std::string_view path = url->parts.path;
  const size_t endOfPath = path.data() + path.size() - url->text().data();
  return pl::unlessOutOfMemory([&] {
    std::string_view relative = pl::text(component);
    if (relative.starts_with('/')) relative.remove_prefix(1);
    const std::string addition = (path.ends_with('/') ? "" : "/") + escapePath(relative);
    return urlOf(std::string(url->text()).insert(endOfPath, addition));
  });
}

PLStringRef PLURLGetString(PLURLRef url) {
  return pl::as<PLURL>(url) ? url->string.get() : nullptr;
}

PLStringRef PLURLCopyScheme(PLURLRef url) {
  return copy(partsOf(url).scheme);
}

PLStringRef PLURLCopyNetLocation(PLURLRef url) {
  return copy(partsOf(url).netLocation);
}

PLStringRef PLURLCopyHostName(PLURLRef url) {
  return copy(partsOf(url).host);
}

PLStringRef PLURLCopyPath(PLURLRef url) {
  return copy(unlessEmpty(partsOf(url).path));
}

PLStringRef PLURLCopyPathExtension(PLURLRef url) {
  const std::string_view path = partsOf(url).path;
  const size_t dot = path.find_last_of("./");
  if (dot == std::string_view::npos || path[dot] != '.') return nullptr;
  return copy(unlessEmpty(path.substr(dot + 1)));
}

PLStringRef PLURLCopyFileSystemPath(PLURLRef url) {
  const Parts parts = partsOf(url);
  const bool isLocal = !parts.netLocation || equalIgnoringCase(parts.netLocation, PLSTR("localhost"));
  if (!equalIgnoringCase(parts.scheme, PLSTR("file")) || !isLocal || !parts.path.starts_with('/')) return nullptr;

  return pl::unlessOutOfMemory([&] {
    std::string path(parts.path);
    path.resize(uriUnescapeInPlaceA(path.data()) - path.data());
    return path.find('\0') == std::string::npos ? copy(path) : nullptr;
  });
}

bool PLURLCopyComponents(PLURLRef url, PLURLComponents* components) {
  const Parts parts = partsOf(url);
  if (!components || !parts.scheme || !url->text().substr(parts.scheme->size()).starts_with("://")) return false;
  *components = {.scheme = copy(parts.scheme),
                 .userInfo = copy(parts.userInfo),
                 .host = copy(parts.host),
                 .port = copy(parts.port),
                 .pathComponents = copySegments(parts.path),
                 .query = copy(parts.query),
                 .fragment = copy(parts.fragment)};
  return true;
}

PLURLRef PLURLCreateFromComponents(const PLURLComponents* components) {
  if (!components || !components->scheme) return nullptr;

  return pl::unlessOutOfMemory([&] {
    std::string text;
    const auto append = [&text](std::string_view before, PLTypeRef part, std::string_view after = "") {
      if (part) text.append(before).append(pl::text(static_cast<PLStringRef>(part))).append(after);
    };
    append("", components->scheme, "://");
    append("", components->userInfo, "@");
    append("", components->host);
    append(":", components->port);
    for (PLIndex i = 0; i < PLArrayGetCount(components->pathComponents); ++i) {
      append("/", PLArrayGetValueAtIndex(components->pathComponents, i));
    }
    append("?", components->query);
    append("#", components->fragment);
    return urlOf(text);
  });
}
