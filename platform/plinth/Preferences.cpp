#include <TevraPlatform/PLCollections.h>
#include <TevraPlatform/PLPreferences.h>
#include <TevraPlatform/PLPropertyList.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/plinth/File.h"
#include "platform/plinth/String.h"
#include "platform/plinth/Support.h"

namespace {

using std::filesystem::path;

constinit pl::Immortal<PLString> anyApplication("any-application");

/// Empty unless the variable holds an absolute path.
path directoryIn(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? value : "";
}

path directory() {
  if (path configured = directoryIn("XDG_CONFIG_HOME"); !configured.empty()) return configured;
  if (const path home = directoryIn("HOME"); !home.empty()) return home / ".config";
  throw std::runtime_error("No directory for preferences");
}

path fileOf(PLStringRef domain) {
  const std::string name(pl::text(domain));
  if (name.empty() || name.find_first_of({'/', '\0'}) != std::string::npos) {
    throw std::invalid_argument("A domain must be a plain file name");
  }
  return directory() / (name + ".plist");
}

/// Empty when the file is missing or damaged. Throws when it cannot be read, so that it is not then overwritten.
pl::Ref<PLMutableDictionaryRef> load(const path& file) {
  pl::Ref<PLTypeRef> root;
  if (exists(file)) {
    root = pl::adopt(PLPropertyListCreateWithData(pl::makeData(pl::readFile(file)).get(), kPLImmutable, nullptr));
  }
  const bool isDictionary = PLGetTypeID(root.get()) == PLDictionaryGetTypeID();
  return pl::adopt(isDictionary ? PLDictionaryCreateMutableCopy(static_cast<PLDictionaryRef>(root.get()))
                                : PLDictionaryCreateMutable());
}

bool store(const path& file, PLDictionaryRef values) {
  const auto data = pl::adopt(PLPropertyListCreateData(values, kPLPropertyListBinaryFormat, nullptr));
  if (!data) return false;
  pl::makeDirectories(file.parent_path());
  pl::replaceFile(file, pl::bytes(data.get()));
  return true;
}

}  // namespace

const PLStringRef kPLPreferencesAnyApplication = &anyApplication.object;

PLTypeRef PLPreferencesCopyValue(PLStringRef key, PLStringRef domain) {
  try {
    return PLRetain(PLDictionaryGetValue(load(fileOf(domain)).get(), key));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool PLPreferencesSetValue(PLStringRef key, PLTypeRef value, PLStringRef domain) {
  if (PLGetTypeID(key) != PLStringGetTypeID()) return false;
  try {
    // Two writers must not start from the same old content. Readers need no lock: the file changes atomically.
    static auto* const writing = new std::mutex;
    const std::lock_guard lock(*writing);

    const path file = fileOf(domain);
    const auto values = load(file);
    if (value) {
      PLDictionarySetValue(values.get(), key, value);
    } else {
      PLDictionaryRemoveValue(values.get(), key);
    }
    return store(file, values.get());
  } catch (const std::exception&) {
    return false;
  }
}
