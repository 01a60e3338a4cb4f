#include <TevraCore/TEProtocolObjects.h>
#include <dlfcn.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>

#include "protocol_dictionary/TEMessageSchema.h"
#include "protocol_dictionary/TEOptionSchema.h"
#include "tests/support/Values.h"

namespace test {
namespace {

namespace pb = google::protobuf;

constexpr int kContestedNumber = 50000;

/// Does what a host's generated code would, for a file with the name and an option number of the library's.
void registerHostOptions() {
  constexpr const char* kFile = R"(
      name: "extensions.proto" package: "host" dependency: "google/protobuf/descriptor.proto"
      extension { name: "unit" extendee: ".google.protobuf.FieldOptions" number: 50000 type: TYPE_INT32 })";
  pb::FileDescriptorProto file;
  ASSERT_TRUE(pb::TextFormat::ParseFromString(kFile, &file));
  static const std::string bytes = file.SerializeAsString();
  pb::DescriptorPool::InternalAddGeneratedFile(bytes.data(), static_cast<int>(bytes.size()));
  pb::internal::ExtensionSet::RegisterExtension(&pb::FieldOptions::default_instance(), kContestedNumber,
                                                pb::FieldDescriptor::TYPE_INT32, false, false, nullptr);
}

std::string nameOfFieldOption(const pb::DescriptorPool& pool) {
  const pb::FieldDescriptor* option =
      pool.FindExtensionByNumber(pool.FindMessageTypeByName("google.protobuf.FieldOptions"), kContestedNumber);
  return option ? option->full_name() : "";
}

TEST(SharedLibrary, ExportsTheFunctionsOfEveryMessageButTheMerchant) {
  void* library = dlopen(TEVRA_CORE_LIBRARY, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const TEMessageSchema* schema : TEGetMessageSchemas()) {
    for (const char* operation : {"Validate", "CopyDescription"}) {
      const std::string symbol = "TE" + text(schema->name) + operation;
      EXPECT_EQ(dlsym(library, symbol.c_str()) != nullptr, schema->name != PLSTR("Merchant")) << symbol;
    }
  }
}

TEST(SharedLibrary, LoadsIntoAHostThatHasItsOwnOptionSchema) {
  registerHostOptions();
  ASSERT_NE(dlopen(TEVRA_CORE_LIBRARY, RTLD_NOW), nullptr) << dlerror();
  EXPECT_EQ(nameOfFieldOption(*pb::DescriptorPool::generated_pool()), "host.unit");
}

// The order in which a host that links the library starts: its own initialisers run after the library's.
TEST(SharedLibrary, LetsAHostRegisterItsOwnOptionSchemaLater) {
  ASSERT_NE(dlopen(TEVRA_CORE_LIBRARY, RTLD_NOW), nullptr) << dlerror();
  registerHostOptions();
  EXPECT_EQ(nameOfFieldOption(*pb::DescriptorPool::generated_pool()), "host.unit");
}

// This program has its own copy of every message class, so to the shared library it is a host with a package `ad`.
TEST(SharedLibrary, DoesNotTakeAHostsMessageForItsOwnByTheName) {
  void* library = dlopen(TEVRA_CORE_LIBRARY, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto copyDictionary =
      reinterpret_cast<decltype(&TEProtocolRequestCopyDictionary)>(dlsym(library, "TEProtocolRequestCopyDictionary"));
  const TEMessagePointer hosts(TEProtocolRequestCreateForType(kTERequestType_AdBatch, nullptr));
  EXPECT_EQ(copyDictionary(kTERequestType_AdBatch, hosts.get()), nullptr);
}

TEST(OptionSchema, IsRegisteredInThePoolOfTheLibrary) {
  registerHostOptions();
  const pb::FileDescriptor* file = TEGetOptionSchemaPool().FindFileByName("extensions.proto");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->extension_count(), 12);
  EXPECT_EQ(nameOfFieldOption(TEGetOptionSchemaPool()), "ad.formatAsUnixDate");
}

}  // namespace
}  // namespace test
