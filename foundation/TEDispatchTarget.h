#pragma once

#include "foundation/TEWorkQueue.h"

/// An object whose members run on one queue.
class TEDispatchTarget : public TEPLRetainable {
 public:
  virtual TEWorkQueue& getWorkQueue() const = 0;
};

/// A target that keeps its queue alive.
class TEQueueOwningDispatchTarget : public TEDispatchTarget {
 public:
  TEWorkQueue& getWorkQueue() const final { return *queue_; }

 protected:
  explicit TEQueueOwningDispatchTarget(TERef<TEWorkQueue> queue) : queue_(std::move(queue)) {}

 private:
  const TERef<TEWorkQueue> queue_;
};

/// Works on the queue that it shares with everything else that names the same label.
class TESharedDispatchTarget : public TEQueueOwningDispatchTarget {
 protected:
  TESharedDispatchTarget(const std::string& label, TEWorkQueueKind kind)
      : TEQueueOwningDispatchTarget(GetSharedWorkQueue(label, kind)) {}
};

/// Works on a serial queue of its own.
class TESerialDispatchTarget : public TEQueueOwningDispatchTarget {
 protected:
  explicit TESerialDispatchTarget(const std::string& label)
      : TEQueueOwningDispatchTarget(CreateWorkQueue(label, TEWorkQueueKind::Serial)) {}
};

/// Works on a concurrent queue of its own or, without a label, on the process-wide one.
class TEConcurrentDispatchTarget : public TEQueueOwningDispatchTarget {
 protected:
  TEConcurrentDispatchTarget() : TEQueueOwningDispatchTarget(&TEConcurrentQueue()) {}
  explicit TEConcurrentDispatchTarget(const std::string& label)
      : TEQueueOwningDispatchTarget(CreateWorkQueue(label, TEWorkQueueKind::Concurrent)) {}
};

/// Works on its parent's queue or, while it has no parent, on the process-wide concurrent queue.
class TESubordinateDispatchTarget : public TEDispatchTarget {
 public:
  virtual TEDispatchTarget* getParentTarget() const = 0;

  TEWorkQueue& getWorkQueue() const final {
    const TEDispatchTarget* parent = getParentTarget();
    return parent ? parent->getWorkQueue() : TEConcurrentQueue();
  }
};
