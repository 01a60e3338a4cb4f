#pragma once

#include "foundation/TEPLRetainedPointer.h"

/// Reads the first value of a text and ignores what follows it. Containers are mutable, every number is a
/// double and JSON's null is kPLNull. The letter case of literals and the syntax of numbers are taken loosely.
/// Null when the text cannot be read, or nests more than 512 deep.
TEValue TEJSONParse(PLStringRef text);

/// Writes a value without white space. What has no JSON form (data, dates, infinity, NaN, a key that is not a
/// string) is left out of its container, and gives null at the top.
TEString TEJSONCreateString(PLTypeRef value);
