#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/plinth/Object.h"

namespace pl {

/// An object that holds others. However deep containers are nested, and even if they hold themselves, comparing,
/// describing and releasing them takes a bounded amount of stack.
class Container : public Object {
 public:
  bool equals(const Object& other) const final;
  void describe(std::string& out) const final;

 protected:
  /// Compares two trees of objects, with a list of the containers still to visit in place of recursion.
  class Comparison {
   public:
    /// False when the two are known to differ. The contents of containers are left to `finish`.
    bool require(PLTypeRef a, PLTypeRef b);
    bool finish();

   private:
    using Pair = std::pair<const Container*, const Container*>;

    std::vector<Pair> pending_;
    std::set<Pair> seen_;
  };

  /// Writes a tree of objects, with "..." for the containers that are too deep or too many.
  class Description {
   public:
    explicit Description(std::string& out) : out_(out) {}

    void addText(std::string_view text) { out_ += text; }
    void addObject(PLTypeRef object);

   private:
    std::string& out_;
    int depth_ = 0;
    int containerCount_ = 0;
  };

  using Object::Object;

  /// `other` is a container of the same type.
  virtual bool compareContents(const Container& other, Comparison& comparison) const = 0;
  virtual void describeContents(Description& description) const = 0;

 private:
  void destroy() const final;

  mutable const Container* nextToDestroy_ = nullptr;
};

}  // namespace pl
