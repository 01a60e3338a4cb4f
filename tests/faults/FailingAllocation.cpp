/*
 * Makes one chosen allocation of the current thread fail, by a countdown that the replaced
 * operators share with FailingAllocation.
 */
#include "tests/faults/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

constexpr int kNoFailureAhead = -1;
constinit thread_local int successesLeft = kNoFailureAhead;

}  // namespace

namespace test {

FailingAllocation::FailingAllocation(int successes) {
  successesLeft = successes;
}

FailingAllocation::~FailingAllocation() {
  successesLeft = kNoFailureAhead;
}

bool FailingAllocation::hasHappened() const {
  return successesLeft == kNoFailureAhead;
}

}  // namespace test

// These replace the operators for the whole program.

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // With 2 successes, the third allocation finds 0 and fails. That leaves -1, which both disarms
  // the countdown and lets hasHappened report the failure.
  if (successesLeft != kNoFailureAhead && successesLeft-- == 0) return nullptr;
  return std::malloc(size);
}

void* operator new(size_t size) {
  if (void* const memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}
