/// libvarro: serial and concurrent work queues on one shared pool of threads, semaphores and once.
///
/// Every function may be called from any thread. However many jobs block, others still get a thread.
/// An exception that leaves a job is dropped. Jobs run with signals blocked. No function fails: one that
/// is short of memory waits for it.
///
/// Ownership: what a create function makes, its caller gives back with varro_release. NULL: a queue, a
/// semaphore or a function must never be NULL; only a label may be, and varro_release ignores NULL.
#ifndef TEVRA_PLATFORM_VARRO_H
#define TEVRA_PLATFORM_VARRO_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef struct varro_queue* varro_queue_t;
typedef struct varro_semaphore* varro_semaphore_t;
typedef void (*varro_function_t)(void* context);

typedef enum {
  varro_queue_attr_serial = 0,  ///< One job at a time, in the order posted.
  varro_queue_attr_concurrent = 1
} varro_queue_attr_t;

/// A new queue with its own copy of `label`, which may be NULL.
PL_EXPORT varro_queue_t varro_queue_create(const char* label, varro_queue_attr_t attr);
PL_EXPORT const char* varro_queue_get_label(varro_queue_t queue);

/// The shared concurrent queue. It needs no release and cannot be suspended.
PL_EXPORT varro_queue_t varro_get_global_queue(void);

/// Gives back the creator's reference to a queue or semaphore. Jobs already posted still run, and a queue
/// may be released from inside one of them.
PL_EXPORT void varro_release(void* object);

/// Runs `function` later on the queue.
PL_EXPORT void varro_async_f(varro_queue_t queue, void* context, varro_function_t function);

/// Runs `function` on the queue, in its turn, and returns true when it has run. The caller's thread does the work.
/// On a suspended queue it waits for the resume. A serial queue's own work, and what it calls synchronously in turn,
/// would wait for ever: for them it runs nothing and returns false at once.
PL_EXPORT bool varro_sync_f(varro_queue_t queue, void* context, varro_function_t function);

/// A moment on the clock that timers follow, which setting the date does not move.
typedef int64_t varro_time_t;

/// The moment `nanoseconds` from now. It saturates, and the latest moment never comes.
PL_EXPORT varro_time_t varro_time(int64_t nanoseconds);

/// Posts `function` to the queue no earlier than `when`; at once when that has passed.
PL_EXPORT void varro_after_f(varro_time_t when, varro_queue_t queue, void* context, varro_function_t function);

/// A suspended queue finishes the job it is running and starts no other until it is resumed as often.
PL_EXPORT void varro_suspend(varro_queue_t queue);
PL_EXPORT void varro_resume(varro_queue_t queue);

/// A counting semaphore. Waits have no time-out.
PL_EXPORT varro_semaphore_t varro_semaphore_create(long count);
PL_EXPORT void varro_semaphore_wait(varro_semaphore_t semaphore);
PL_EXPORT void varro_semaphore_signal(varro_semaphore_t semaphore);

/// A flag that starts as 0.
typedef int32_t varro_once_t;

/// Runs `function` once for each flag. Other callers wait until it has finished. If it throws, the next call tries
/// again.
PL_EXPORT void varro_once_f(varro_once_t* flag, void* context, varro_function_t function);

PL_END_DECLS

#endif
