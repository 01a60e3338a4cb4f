/// URLs, and whole files named by URLs. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLURL_H
#define TEVRA_PLATFORM_PLURL_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

PL_EXPORT PLTypeID PLURLGetTypeID(void);

/// NULL when the text is empty or not a URI reference in the syntax of RFC 3986.
PL_EXPORT PLURLRef PLURLCreateWithString(PLStringRef text);

/// The file URL of a path. A relative path is taken from the current directory.
PL_EXPORT PLURLRef PLURLCreateWithFileSystemPath(PLStringRef path);

/// Adds `component` to the path, escaping what a path may not hold. One "/" joins the two, whether either, both
/// or neither brings it. Any other "/" in `component` stays a separator.
PL_EXPORT PLURLRef PLURLCreateCopyAppendingPathComponent(PLURLRef url, PLStringRef component);

PL_EXPORT PLStringRef PLURLGetString(PLURLRef url);

/// The parts of a URL as they are written, escapes included; NULL for a part that it does not have.
/// The net location is everything between "//" and the path.
PL_EXPORT PLStringRef PLURLCopyScheme(PLURLRef url);
PL_EXPORT PLStringRef PLURLCopyNetLocation(PLURLRef url);
PL_EXPORT PLStringRef PLURLCopyHostName(PLURLRef url);
PL_EXPORT PLStringRef PLURLCopyPath(PLURLRef url);

/// What follows the last dot of the last path segment.
PL_EXPORT PLStringRef PLURLCopyPathExtension(PLURLRef url);

/// The unescaped path of a local file URL. NULL for any other URL, and for a path that holds a zero byte.
PL_EXPORT PLStringRef PLURLCopyFileSystemPath(PLURLRef url);

/// A URL taken apart. Each member is NULL when the URL has no such part.
typedef struct {
  PLStringRef scheme;
  PLStringRef userInfo;
  PLStringRef host;
  PLStringRef port;
  PLArrayRef pathComponents;  ///< The segments after the leading "/": "/a//b/" has "a", "", "b" and "".
  PLStringRef query;
  PLStringRef fragment;
} PLURLComponents;

/// Fills `components` with references that the caller releases. False for a URL without "scheme://".
PL_EXPORT bool PLURLCopyComponents(PLURLRef url, PLURLComponents* components);
PL_EXPORT PLURLRef PLURLCreateFromComponents(const PLURLComponents* components);

/// The whole content of a regular file. Here and below, a failure gives an error that the caller releases,
/// whose code is an errno value.
PL_EXPORT PLDataRef PLURLCreateDataAndPropertiesFromResource(PLURLRef url, PLErrorRef* error);

/// Replaces a file's content atomically: a reader, or the next launch, sees the old content or the new.
/// Only its owner may read the file. The directory must exist.
PL_EXPORT bool PLURLWriteDataAndPropertiesToResource(PLURLRef url, PLDataRef data, PLErrorRef* error);

/// Deletes a file.
PL_EXPORT bool PLURLDestroyResource(PLURLRef url, PLErrorRef* error);

PL_END_DECLS

#endif
