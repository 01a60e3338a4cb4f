#include <dlfcn.h>
#include <google/protobuf/descriptor.h>

#include "protocol_dictionary/TEMessageSchema.h"
#include "tests/support/Values.h"

namespace test {
namespace {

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

TEST(SharedLibrary, RegistersTheOptionSchemaAsItLoads) {
  ASSERT_NE(dlopen(TEVRA_CORE_LIBRARY, RTLD_NOW), nullptr) << dlerror();
  const auto* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName("extensions.proto");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->extension_count(), 12);
}

}  // namespace
}  // namespace test
