/*
 * Checks how URLs are parsed, compared, extended, split into components and converted to and from
 * file system paths. The tests build a URL from text, call one or more functions on it and compare
 * the result as text, with "-" marking a null result so that an absent part differs from an empty
 * one. Text is expected back as written, without normalising case, escapes or dot segments.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/plinth/Support.h"

namespace {

using pl::adopt;
using pl::makeString;

pl::Ref<PLURLRef> url(std::string_view text) {
  return adopt(PLURLCreateWithString(makeString(text).get()));
}

/// Takes over a copied object. "-" stands for NULL.
std::string shown(PLTypeRef copied) {
  const auto owner = adopt(copied);
  return copied ? std::string(pl::text(adopt(PLCopyDescription(copied)).get())) : "-";
}

TEST(URL, RefusesWhatIsNotAReference) {
  for (const char* text : {"", "http://a/b c", "http://a/%zz", "http://[::1/", "http://a:b/", "http://a/\r\n", "é"}) {
    EXPECT_FALSE(url(text)) << text;
  }
  EXPECT_FALSE(url(std::string_view("http://a/\0b", 11)));
  EXPECT_EQ(PLURLCopyScheme(nullptr), nullptr);
}

TEST(URL, GivesItsPartsAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://me:pw@Ads.Example:8443/a%20b/c.tar.gz?x=/y.z#f.g",
       "HTTPS me:pw@Ads.Example:8443 Ads.Example /a%20b/c.tar.gz gz"},
      {"http://[::1]:80/a.b/", "http [::1]:80 [::1] /a.b/ -"},
      {"http://@a.example:", "http @a.example: a.example - -"},
      {"http://me:1@a?b/c.d", "http me:1@a a - -"},
      {"file:///tmp/x.", "file - - /tmp/x. -"},
      {"mailto:me@a.example", "mailto - - me@a.example example"},
      {"//a/b", "- a a /b -"},
      {"b/c.png", "- - - b/c.png png"},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = url(text);
    std::string parts = shown(PLURLCopyScheme(parsed.get()));
    for (const auto copy : {PLURLCopyNetLocation, PLURLCopyHostName, PLURLCopyPath, PLURLCopyPathExtension}) {
      parts += " " + shown(copy(parsed.get()));
    }
    EXPECT_EQ(parts, expected);
  }
}

TEST(URL, KeepsItsTextWhenTheStringChanges) {
  const auto text = adopt(PLStringCreateMutableCopy(PLSTR("http://a/b")));
  const auto parsed = adopt(PLURLCreateWithString(text.get()));
  // Growing the source string would show up in the URL if it still relied on that string's
  // storage.
  PLStringAppend(text.get(), makeString(std::string(1000, 'c')).get());
  EXPECT_EQ(shown(PLURLCopyPath(parsed.get())), "/b");
  EXPECT_TRUE(PLEqual(parsed.get(), url("http://a/b").get()));
  EXPECT_FALSE(PLEqual(parsed.get(), url("http://a/B").get()));
}

TEST(URL, AppendsAnEscapedComponentBeforeTheQuery) {
  // Exactly one slash joins base and component, and slashes inside the component stay. The query
  // and fragment move behind the new path, and the slash in "?q=/" does not count as the path's
  // end. Escapes are made per UTF-8 byte, so "é" becomes %C3%A9.
  const std::array<const char*, 3> cases[] = {
      {"http://a", "b", "http://a/b"},
      {"http://a/b/", "c/d", "http://a/b/c/d"},
      {"http://a/b", "/c", "http://a/b/c"},
      {"http://a/b/", "/c", "http://a/b/c"},
      {"http://a/b?q=/#f", "c", "http://a/b/c?q=/#f"},
      {"http://a?q", "? #%é", "http://a/%3F%20%23%25%C3%A9?q"},
  };
  for (const auto& [base, component, expected] : cases) {
    EXPECT_EQ(shown(PLURLCreateCopyAppendingPathComponent(url(base).get(), makeString(component).get())), expected);
  }
}

TEST(URL, IsPutTogetherAgainFromItsComponents) {
  const std::pair<const char*, PLIndex> cases[] = {
      {"http://me:pw@[::1]:80/a//b/?q#f", 4}, {"http://a", 0}, {"http://a:/?#", 1}, {"file:///a/../b", 3}};
  for (const auto& [text, segments] : cases) {
    PLURLComponents parts;
    ASSERT_TRUE(PLURLCopyComponents(url(text).get(), &parts)) << text;
    EXPECT_EQ(PLArrayGetCount(parts.pathComponents), segments) << text;
    EXPECT_EQ(shown(PLURLCreateFromComponents(&parts)), text);
    for (PLTypeRef part : {parts.scheme, parts.userInfo, parts.host, parts.port, parts.query, parts.fragment}) {
      PLRelease(part);
    }
    // Released apart from the others because the braced list above needs elements of one type.
    PLRelease(parts.pathComponents);
  }

  PLURLComponents parts;
  for (const char* text : {"mailto:me@a", "//a/b", "a"}) EXPECT_FALSE(PLURLCopyComponents(url(text).get(), &parts));
}

TEST(URL, NamesLocalFilesOnly) {
  // "%41" is a literal file name here and must not come back as "A". Joining with the current
  // directory changes the relative path alone, since an absolute right-hand side replaces the
  // left.
  for (const std::string path : {"/a b/%41+?#é\r\n", "//a", "relative"}) {
    const auto file = adopt(PLURLCreateWithFileSystemPath(makeString(path).get()));
    EXPECT_EQ(shown(PLURLCopyFileSystemPath(file.get())), std::filesystem::current_path() / path);
  }
  EXPECT_EQ(shown(PLURLCopyFileSystemPath(url("FILE://LocalHost/a?b").get())), "/a");
  for (const char* text : {"http://localhost/a", "file://other/a", "file:a", "/a", "file:///a%00b"}) {
    EXPECT_EQ(shown(PLURLCopyFileSystemPath(url(text).get())), "-") << text;
  }
}

}  // namespace
