#include "platform/plinth/Container.h"

namespace pl {
namespace {

constexpr int kMaxDescribedDepth = 32;
constexpr int kMaxDescribedContainers = 10'000;
constexpr int kMaxNestedComparisons = 32;

const Container* asContainer(PLTypeRef object) {
  switch (static_cast<const Object*>(object)->type()) {
    case Type::Array:
    case Type::Dictionary:
    case Type::Set:
    case Type::Error:
      return static_cast<const Container*>(object);
    default:
      return nullptr;
  }
}

}  // namespace

bool Container::equals(const Object& other) const {
  // Finding a key or a member that is itself a container takes a comparison of its own, so these do recurse.
  thread_local int nesting = 0;
  if (nesting == kMaxNestedComparisons) return false;

  ++nesting;
  const bool isEqual = unlessOutOfMemory([&] {
    Comparison comparison;
    return compareContents(static_cast<const Container&>(other), comparison) && comparison.finish();
  });
  --nesting;
  return isEqual;
}

void Container::describe(std::string& out) const {
  Description(out).addObject(this);
}

void Container::destroy() const {
  // Containers that die with this one wait in a list, for the outermost call to delete them one by one.
  struct Graveyard {
    const Container* first = nullptr;
    bool isBeingCleared = false;
  };
  thread_local Graveyard graveyard;

  nextToDestroy_ = std::exchange(graveyard.first, this);
  if (std::exchange(graveyard.isBeingCleared, true)) return;
  while (const Container* container = graveyard.first) {
    graveyard.first = container->nextToDestroy_;
    delete container;
  }
  graveyard.isBeingCleared = false;
}

bool Container::Comparison::require(PLTypeRef a, PLTypeRef b) {
  if (a == b) return true;
  const Pair pair(asContainer(a), asContainer(b));
  if (!pair.first || !pair.second) return PLEqual(a, b);
  if (pair.first->type() != pair.second->type()) return false;
  if (seen_.insert(pair).second) pending_.push_back(pair);
  return true;
}

bool Container::Comparison::finish() {
  while (!pending_.empty()) {
    const auto [a, b] = pending_.back();
    pending_.pop_back();
    if (!a->compareContents(*b, *this)) return false;
  }
  return true;
}

void Container::Description::addObject(PLTypeRef object) {
  const Container* container = asContainer(object);
  if (!container) {
    static_cast<const Object*>(object)->describe(out_);
  } else if (depth_ == kMaxDescribedDepth || containerCount_ == kMaxDescribedContainers) {
    addText("...");
  } else {
    ++containerCount_;
    ++depth_;
    container->describeContents(*this);
    --depth_;
  }
}

}  // namespace pl
