#include "protocol_dictionary/TEOptionSchema.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor_database.h>

namespace {

namespace pb = google::protobuf;

/// The files are only indexed here; the pool builds their descriptors when they are first looked up.
const pb::DescriptorPool* createPool() {
  auto* const database = new pb::EncodedDescriptorDatabase;
  for (const std::string_view file : TEGetOptionSchemaFiles()) {
    database->Add(file.data(), static_cast<int>(file.size()));
  }
  return new pb::DescriptorPool(database);
}

[[gnu::constructor]] void registerAtLoad() {
  TEGetOptionSchemaPool();
}

}  // namespace

const pb::DescriptorPool& TEGetOptionSchemaPool() {
  static const auto* const pool = createPool();
  return *pool;
}
