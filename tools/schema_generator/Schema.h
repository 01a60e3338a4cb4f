#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// What the writers need to know of a schema file, with its options resolved.
struct Schema {
  struct Enum {
    struct Value {
      std::string name;
      int32_t number = 0;
    };

    std::string name;       ///< As the generated classes spell it: "AdData_ClickAction".
    std::string shortName;  ///< "ClickAction".
    std::vector<Value> values;
  };

  struct Field {
    std::string name;
    std::string accessor;
    int32_t number = 0;

    /// Enumerators of TEFieldType, TEFieldLabel and TEFieldFormat.
    std::string type;
    std::string label;
    std::string format;

    std::string enumName;     ///< Empty unless the field holds an enum.
    std::string messageName;  ///< Empty unless the field holds a message.
    bool isFullOnly = false;
    bool isSingleLineArray = false;
    bool isSecret = false;

    bool isRepeated() const { return label == "Repeated"; }
  };

  struct Message {
    std::string name;
    std::vector<std::string> commentLines;
    std::vector<Field> fields;
    std::vector<Field> wireOnlyFields;
    bool isOneLine = false;
    bool isWireOnly = false;
  };

  struct RequestType {
    int32_t number = 0;
    std::string name;  ///< What its two messages' names begin with: "AdBatch".
    std::string urlSuffix;
  };

  /// Reads the last file of a descriptor set that protoc wrote with its imports and source information.
  /// Throws std::runtime_error for a schema that the dictionary layer cannot serve.
  static Schema read(const std::filesystem::path& descriptorSet);

  std::string protocolVersion;
  std::vector<Enum> enums;  ///< Without those of wire-only messages.
  std::vector<Message> messages;
  std::vector<RequestType> requestTypes;   ///< Numbered from 1, in order and without gaps.
  std::vector<std::string> importedFiles;  ///< Serialized descriptors, without their source information.
};
