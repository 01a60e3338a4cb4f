#pragma once

#include "foundation/TEDictionary.h"

/// Reads binary or XML data. On failure, null and the reason in `error`.
TEValue TEPLPropertyListCreateWithData(PLDataRef data, PLMutability mutability, TEError* error = nullptr);

/// Writes the binary format. On failure, null and the reason in `error`.
TEData TEPLPropertyListCreateData(PLTypeRef value, TEError* error = nullptr);

/// Copies a value, dropping with a log line whatever a property list may not hold, cycles and endless nesting
/// included. Containers are always rebuilt as mutable ones. Strings and data are shared unless `copyLeaves` is
/// set; only then does `mutableLeaves` matter.
TEValue TEPLPropertyListCreateSanitizedCopy(PLTypeRef value, bool mutableLeaves, bool copyLeaves);

/// A sanitised copy that shares nothing that can change: what to make of a value that crosses between the host
/// and a queue.
inline TEValue TEPLPropertyListCreateDeepCopy(PLTypeRef value, bool mutableLeaves = false) {
  return TEPLPropertyListCreateSanitizedCopy(value, mutableLeaves, true);
}

/// A sanitised copy that shares its strings and data with the original.
inline TEValue TEPLPropertyListCreateValidatedCopy(PLTypeRef value) {
  return TEPLPropertyListCreateSanitizedCopy(value, false, false);
}

/// TEPLPropertyListCreateDeepCopy that keeps the type. Null gives null.
inline TEMutableDictionary TEDeepCopy(PLDictionaryRef dictionary) {
  return TEMutableDictionary::from(TEPLPropertyListCreateDeepCopy(dictionary));
}

inline TEMutableArray TEDeepCopy(PLArrayRef array) {
  return TEMutableArray::from(TEPLPropertyListCreateDeepCopy(array));
}

inline TEString TEDeepCopy(PLStringRef string) {
  return TEAdopt(PLStringCreateCopy(string));
}

inline TEData TEDeepCopy(PLDataRef data) {
  return TEAdopt(PLDataCreateCopy(data));
}
