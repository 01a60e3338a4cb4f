#pragma once

#include <span>
#include <string_view>

namespace google::protobuf {
class DescriptorPool;
}

/// The pool in which "extensions.proto" and its options are registered as the library loads. Any thread may read it.
///
/// It is the library's own. The process-wide pool is shared with the host, and protobuf aborts the process as soon as
/// two parties register the same file name or option number there, whichever comes first. For that reason the code
/// that protoc makes of "extensions.proto" is never linked into the library.
const google::protobuf::DescriptorPool& TEGetOptionSchemaPool();

/// The serialized descriptors of "extensions.proto" and of what it imports. tools/schema_generator writes them.
std::span<const std::string_view> TEGetOptionSchemaFiles();
