/*
 * Holds requests and responses in one type, told apart by mutability: a message made with a method
 * is mutable and counts as a request. The setters act on requests alone and store copies, so what
 * the caller does to its own objects afterwards does not reach the message. Both kinds keep their
 * header fields in a list, which is searched by name.
 */
#include "platform/network/HTTPMessage.h"

#include <TevraPlatform/PLCollections.h>
#include <TevraPlatform/PLURL.h>

#include "platform/plinth/Support.h"

namespace {

bool isString(PLTypeRef object) {
  return PLGetTypeID(object) == PLStringGetTypeID();
}

bool isRequest(PLHTTPMessageRef message) {
  return pl::as<PLHTTPMessage>(message) && message->isRequest();
}

}  // namespace

// The first spelling of a name stays: after "Accept", asking for "ACCEPT" finds the same entry.
// The reference points into the vector, so adding another field may invalidate it.
pl::Ref<PLStringRef>& pl::Message::field(PLStringRef name) {
  for (HeaderField& candidate : fields) {
    if (PLStringCompare(candidate.name.get(), name, true) == 0) return candidate.value;
  }
  return fields.emplace_back(HeaderField{.name = adopt(PLStringCreateCopy(name))}).value;
}

void PLHTTPMessage::describe(std::string& out) const {
  if (isRequest()) {
    out.append(pl::text(content.method.get())).append(" ").append(pl::text(PLURLGetString(content.url.get())));
  } else {
    out.append("HTTP status ").append(std::to_string(content.statusCode));
  }
}

PLHTTPMessageRef PLHTTPMessageCreateRequest(PLStringRef method, PLURLRef url) {
  if (!isString(method) || PLGetTypeID(url) != PLURLGetTypeID()) return nullptr;
  return pl::create<PLHTTPMessage>(pl::Message{.method = pl::adopt(PLStringCreateCopy(method)), .url = pl::Ref(url)});
}

void PLHTTPMessageSetBody(PLHTTPMessageRef request, PLDataRef body) {
  // With NULL there is no copy, and the request keeps the body it had.
  auto copy = pl::adopt(PLDataCreateCopy(body));
  if (isRequest(request) && copy) request->content.body = std::move(copy);
}

void PLHTTPMessageSetHeaderFieldValue(PLHTTPMessageRef request, PLStringRef name, PLStringRef value) {
  if (!isRequest(request) || !isString(name) || !isString(value)) return;
  pl::unlessOutOfMemory([&] { request->content.field(name) = pl::adopt(PLStringCreateCopy(value)); });
}

PLIndex PLHTTPMessageGetResponseStatusCode(PLHTTPMessageRef response) {
  return pl::as<PLHTTPMessage>(response) ? response->content.statusCode : 0;
}

PLDictionaryRef PLHTTPMessageCopyAllHeaderFields(PLHTTPMessageRef message) {
  if (!pl::as<PLHTTPMessage>(message)) return nullptr;
  return pl::unlessOutOfMemory([&] {
    // These arrays only borrow; the dictionary retains the names and values itself.
    std::vector<PLTypeRef> names, values;
    for (const auto& [name, value] : message->content.fields) {
      names.push_back(name.get());
      values.push_back(value.get());
    }
    return PLDictionaryCreate(names.data(), values.data(), std::ssize(names));
  });
}
