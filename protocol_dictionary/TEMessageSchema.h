#pragma once

#include <TevraCore/TEProtocol.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "protocol_dictionary/TEMessage.h"

// The tables from which every message is converted, validated and described. tools/schema_generator fills them from
// ads.proto. They are made on first use, never change and are never destroyed.

/// How a field's values stand in a dictionary. Enums are Int32, fixed32 is UInt32 and fixed64 is Int64.
enum class TEFieldType : uint8_t { String, Bytes, Bool, Int32, Int64, UInt32, Float, Double, Message };

enum class TEFieldLabel : uint8_t { Optional, Required, Repeated };

/// How a number is described.
enum class TEFieldFormat : uint8_t { Plain, EnumName, UnixDate, Duration, Hex };

/// One value on its way into or out of a message object. It owns nothing.
using TEFieldValue = std::variant<std::string_view, bool, int32_t, int64_t, uint32_t, float, double, const TEMessage*>;

struct TEMessageSchema;

struct TEFieldSchema {
  PLStringRef key = nullptr;
  int32_t number = 0;  ///< On the wire.
  TEFieldType type = TEFieldType::String;
  TEFieldLabel label = TEFieldLabel::Optional;
  TEFieldFormat format = TEFieldFormat::Plain;
  bool isFullOnly = false;
  bool isSingleLineArray = false;
  bool isSecret = false;
  PLStringRef (*enumName)(int32_t value) = nullptr;
  const TEMessageSchema* message = nullptr;  ///< Null unless the type is Message.

  // The accessors take an object of the class that declares the field. They treat a singular field as one that has
  // no value or one: adding sets it, and `get` gives its default while it is unset.
  int (*count)(const TEMessage& message) = nullptr;
  TEFieldValue (*get)(const TEMessage& message, int index) = nullptr;
  void (*addValue)(TEMessage& message, const TEFieldValue& value) = nullptr;  ///< For every type but Message.
  TEMessage* (*addMessage)(TEMessage& message) = nullptr;

  bool isRequired() const { return label == TEFieldLabel::Required; }
  bool isRepeated() const { return label == TEFieldLabel::Repeated; }

  /// The platform type of the field's value or, if it is repeated, of each element.
  PLTypeID valueTypeID() const;
};

struct TEMessageSchema {
  PLStringRef name = nullptr;
  bool isOneLine = false;
  std::span<const TEFieldSchema> fields;          ///< Those with a key, in the order of their declaration.
  std::span<const TEFieldSchema> wireOnlyFields;  ///< Those that no dictionary shows.
  const TEMessage* prototype = nullptr;
  void (*discardUnknownFields)(TEMessage& message) = nullptr;  ///< Its own, not those of its sub-messages.

  /// False for a host's class of the same name, even one that was generated from the same schema.
  bool isClassOf(const TEMessage& message) const;

  /// Whether the object can stand for this message's dictionary. NULL stands for an empty one, and a message without
  /// keys never looks at what it is given.
  bool accepts(PLTypeRef object) const;
};

struct TERequestTypeSchema {
  TEProtocolRequestType type = kTERequestType_None;
  PLStringRef name = nullptr;
  PLStringRef urlSuffix = nullptr;
  std::string_view unversionedURLSuffix;
  const TEMessageSchema* request = nullptr;
  const TEMessageSchema* response = nullptr;
};

std::span<const TEMessageSchema* const> TEGetMessageSchemas();

/// In the order of their types, the first of which is 1.
std::span<const TERequestTypeSchema> TEGetRequestTypeSchemas();

/// Both answer null for a number that is no request type.
const TERequestTypeSchema* TEFindRequestTypeSchema(TEProtocolRequestType type);
const TEMessageSchema* TEFindMessageSchema(TEProtocolRequestType type, TEMessageRole role);
