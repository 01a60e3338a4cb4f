#pragma once

#include <map>
#include <string>

#include "services/storage/TECachedResource.h"

/// The resources by their normalized URLs.
using TEResourceCacheIndex = std::map<std::string, TECachedResource>;

/// The resource cache's directory: the names of the files in it, and the index file that lists them.
/// Every file URL that comes from here lies directly in the directory.
class TEResourceCacheDirectory {
 public:
  explicit TEResourceCacheDirectory(PLURLRef url) : url_(url) {}

  /// The file is named by the UUID and, if that makes a usable name, the extension of the resource's URL.
  TEURL fileURLForEntry(PLStringRef uuid, PLURLRef resourceURL) const;

  /// Leaves out entries that are malformed or name a file elsewhere. Empty if the file is missing or damaged.
  TEResourceCacheIndex readIndex() const;

  /// Writes the resources that are on disk. A failure is ignored, as the next write makes up for it.
  void writeIndex(const TEResourceCacheIndex& index) const;

 private:
  TEURL fileURL(PLStringRef name) const;
  bool isResourceFile(PLURLRef file) const;

  TEURL url_;
};
