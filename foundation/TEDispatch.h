// Running work on a queue: later, after a delay, or while the caller waits.
//
// A member call retains its target and its arguments until it has run, so posting one takes a single line:
//
//     TEDispatchAsyncMemberCall(TEAdServer::sharedInstance(), &TEAdServer::didShowAd, adIdentifier);
//
// A function must itself capture what it uses in retained pointers. An exception that escapes the work is
// reported as a failed check and goes no further.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/TEDispatchTarget.h"

namespace dispatch_detail {

void reportCurrentException();

template <class Function>
void TEInvokeFunctionTrampoline(void* function) {
  try {
    (*static_cast<Function*>(function))();
  } catch (...) {
    reportCurrentException();
  }
}

template <class Function>
void TEOwnedFunctionTrampoline(void* function) {
  const std::unique_ptr<Function> owned(static_cast<Function*>(function));
  TEInvokeFunctionTrampoline<Function>(function);
}

/// What keeps an argument of type `T` valid on its way to another queue. A `void*` is the host's and stays raw.
template <class T>
struct Keeper {
  using Type = T;
};
template <class T>
requires TEPlatformPointer<T*> || std::derived_from<T, TEPLRetainable>
struct Keeper<T*> {
  using Type = TERef<T>;
};
template <>
struct Keeper<std::string_view> {
  using Type = std::string;
};
template <class Parameter>
using Kept = typename Keeper<std::remove_cvref_t<Parameter>>::Type;

/// A target may be given as a reference, a pointer or a retained pointer.
template <class Target>
auto* pointerTo(Target& target) {
  if constexpr (std::derived_from<Target, TEDispatchTarget>) {
    return &target;
  } else {
    return &*target;
  }
}

template <class Target, class Member, class... Arguments>
auto bindKept(Target* target, Member member, Arguments... arguments) {
  return [target = TERef<Target>(target), member, ... arguments = std::move(arguments)]() mutable {
    (target.get()->*member)(std::move(arguments)...);
  };
}

template <class Target, class Result, class Class, class... Parameters, class... Args>
auto bindMember(Target* target, Result (Class::*member)(Parameters...), Args&&... args) {
  return bindKept(target, member, Kept<Parameters>(std::forward<Args>(args))...);
}

template <class Target, class Result, class Class, class... Parameters, class... Args>
auto bindMember(Target* target, Result (Class::*member)(Parameters...) const, Args&&... args) {
  return bindKept(target, member, Kept<Parameters>(std::forward<Args>(args))...);
}

}  // namespace dispatch_detail

template <class Function>
void TEDispatchAsyncFunction(TEWorkQueue& queue, Function function) {
  queue.async(new Function(std::move(function)), dispatch_detail::TEOwnedFunctionTrampoline<Function>);
}

template <class Function>
void TEDispatchAfterFunction(TEWorkQueue& queue, Function function, double seconds) {
  queue.after(seconds, new Function(std::move(function)), dispatch_detail::TEOwnedFunctionTrampoline<Function>);
}

/// Returns the function's result. Called from the work of a serial `queue` itself, it is a failed check, runs
/// nothing and returns a value-initialised result, which is each export's usual failure value.
template <class Function>
auto TEDispatchSyncFunction(TEWorkQueue& queue, Function function) {
  if constexpr (std::is_void_v<decltype(function())>) {
    queue.sync(&function, dispatch_detail::TEInvokeFunctionTrampoline<Function>);
  } else {
    std::remove_cvref_t<decltype(function())> result{};
    TEDispatchSyncFunction(queue, [&] { result = function(); });
    return result;
  }
}

template <class Target, class Member, class... Args>
void TEDispatchAsyncMemberCall(Target&& target, Member member, Args&&... args) {
  auto* const object = dispatch_detail::pointerTo(target);
  TEDispatchAsyncFunction(object->getWorkQueue(),
                          dispatch_detail::bindMember(object, member, std::forward<Args>(args)...));
}

template <class Target, class Member, class... Args>
void TEDispatchAfterMemberCall(Target&& target, Member member, double seconds, Args&&... args) {
  auto* const object = dispatch_detail::pointerTo(target);
  TEDispatchAfterFunction(object->getWorkQueue(),
                          dispatch_detail::bindMember(object, member, std::forward<Args>(args)...), seconds);
}

/// Returns the member's result. The caller, who waits, keeps the target and the arguments alive.
/// From the work of the target's own serial queue it runs nothing, as TEDispatchSyncFunction.
template <class Target, class Member, class... Args>
auto TEDispatchSyncMemberCall(Target&& target, Member member, Args&&... args) {
  auto* const object = dispatch_detail::pointerTo(target);
  return TEDispatchSyncFunction(object->getWorkQueue(), [&] { return (object->*member)(std::forward<Args>(args)...); });
}
