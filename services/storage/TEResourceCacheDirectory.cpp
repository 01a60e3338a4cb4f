/*
 * Chooses the file names for resources and converts the index to and from a property list. File
 * names built from a URL's extension and file URLs read from the index go through the same test,
 * which accepts only plain names directly in the directory.
 */
#include "services/storage/TEResourceCacheDirectory.h"

#include <filesystem>

#include "foundation/TEFormat.h"
#include "foundation/TEPropertyList.h"

namespace {

constinit const TEKey kIndexFileName{"tevrakit.resourcecache.index.plist"};

/// Begins the names of the index and of the key-value store's files, which may share the directory.
constexpr std::string_view kOwnFilePrefix = "tevrakit.";

/// Well within what file systems allow.
constexpr size_t kMaximumNameLength = 200;

// A URL without a usable path gives an empty path, which has no file name and so fails
// isResourceFile.
std::filesystem::path pathOf(PLURLRef url) {
  return TEPLStringToStdString(TEAdopt(PLURLCopyFileSystemPath(url))).value_or("");
}

}  // namespace

TEURL TEResourceCacheDirectory::fileURL(PLStringRef name) const {
  return TEAdopt(PLURLCreateCopyAppendingPathComponent(url_, name));
}

bool TEResourceCacheDirectory::isResourceFile(PLURLRef file) const {
  const std::filesystem::path path = pathOf(file);
  const std::string name = path.filename();
  const bool isPlainName = !name.empty() && name != "." && name != ".." && name.size() <= kMaximumNameLength;
  // Rebuilding the path from its last part rejects subdirectories: for the directory /c, /c/a.png
  // passes, but /c/sub/a.png does not equal /c/a.png.
  return isPlainName && !name.starts_with(kOwnFilePrefix) && path == pathOf(url_) / name;
}

TEURL TEResourceCacheDirectory::fileURLForEntry(PLStringRef uuid, PLURLRef resourceURL) const {
  if (const TEString extension = TEAdopt(PLURLCopyPathExtension(resourceURL))) {
    // An extension that contains a separator or makes the name longer than 200 bytes fails the
    // test, and the file gets the bare UUID as its name.
    if (TEURL file = fileURL(TEFormat("%@.%@", uuid, extension)); isResourceFile(file)) return file;
  }
  return fileURL(uuid);
}

TEResourceCacheIndex TEResourceCacheDirectory::readIndex() const {
  const TEData data = TEAdopt(PLURLCreateDataAndPropertiesFromResource(fileURL(kIndexFileName), nullptr));
  const TEDictionary entries = TEDictionary::from(TEPLPropertyListCreateWithData(data, kPLImmutable));

  TEResourceCacheIndex index;
  for (const auto& [url, entry] : TEPLDictionaryToMap(entries)) {
    const auto key = TEPLStringToStdString(TECast<PLStringRef>(url));
    const auto resource = TECachedResource::fromIndexDictionary(TEDictionary::from(entry));
    // The file URL is tested because an eviction deletes whatever file it names.
    if (key && resource && isResourceFile(resource->fileURL)) index.emplace(*key, *resource);
  }
  return index;
}

void TEResourceCacheDirectory::writeIndex(const TEResourceCacheIndex& index) const {
  const TEMutableDictionary entries = TEPLDictionaryCreateMutable();
  for (const auto& [key, resource] : index) {
    if (resource.isOnDisk()) entries.set(TEStdStringToPLString(key), resource.copyIndexDictionary());
  }
  // If the property list cannot be made, the former index file stays as it is.
  if (const TEData data = TEPLPropertyListCreateData(entries)) {
    PLURLWriteDataAndPropertiesToResource(fileURL(kIndexFileName), data, nullptr);
  }
}
