// Turns the schema into the dictionary layer's tables and exports. The build runs it; nothing it writes is committed.

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>

#include "tools/schema_generator/Writers.h"

namespace {

void writeFile(const char* path, const Schema& schema, void (*write)(const Schema&, std::ostream&)) {
  std::ofstream out;
  out.exceptions(std::ios::failbit | std::ios::badbit);
  out.open(path);
  write(schema, out);
  out.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: schema_generator <descriptor set> <header to write> <source to write> <keys to write>\n";
    return EXIT_FAILURE;
  }
  try {
    const Schema schema = Schema::read(argv[1]);
    writeFile(argv[2], schema, writeHeader);
    writeFile(argv[3], schema, writeSource);
    writeFile(argv[4], schema, writeKeys);
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    std::cerr << "schema_generator: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
}
