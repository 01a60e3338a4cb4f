#include <TevraPlatform/PLURL.h>

#include <cerrno>
#include <system_error>

#include "platform/plinth/File.h"
#include "platform/plinth/Support.h"

namespace {

/// Runs `operation` on the path of a file URL, and turns its failure into an error.
template <class Operation>
bool withFile(const char* verb, PLURLRef url, PLErrorRef* error, Operation operation) {
  const auto fail = [&](int code, const char* reason) {
    const auto description = pl::adopt(PLStringCreateWithFormat("Cannot %s %@: %s", verb, url, reason));
    pl::report(error, PLSTR("PLFileErrorDomain"), code, pl::text(description.get()));
    return false;
  };

  const auto path = pl::adopt(PLURLCopyFileSystemPath(url));
  if (!path) return fail(EINVAL, "Not a local file");
  try {
    operation(pl::text(path.get()));
    return true;
  } catch (const std::system_error& failure) {
    return fail(failure.code().value(), failure.what());
  } catch (const std::exception&) {
    return fail(ENOMEM, "Too large for memory");
  }
}

}  // namespace

PLDataRef PLURLCreateDataAndPropertiesFromResource(PLURLRef url, PLErrorRef* error) {
  pl::Ref<PLDataRef> data;
  withFile("read", url, error, [&](std::string_view path) {
    data = pl::makeData(pl::readFile(path));
    if (!data) throw std::bad_alloc();
  });
  return data.detach();
}

bool PLURLWriteDataAndPropertiesToResource(PLURLRef url, PLDataRef data, PLErrorRef* error) {
  return withFile("write", url, error, [&](std::string_view path) {
    if (PLGetTypeID(data) != PLDataGetTypeID()) throw std::system_error(EINVAL, std::generic_category(), "No data");
    pl::replaceFile(path, pl::bytes(data));
  });
}

bool PLURLDestroyResource(PLURLRef url, PLErrorRef* error) {
  return withFile("delete", url, error, pl::removeFile);
}
