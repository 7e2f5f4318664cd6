// What a lock guards, written where the compiler checks it: clang's
// thread-safety analysis (-Wthread-safety, on in every clang build of zarn)
// refuses a read or write of a field marked GUARDED_BY(lock) from code that
// does not hold that lock, and a call of a function marked REQUIRES(lock)
// likewise.  Other compilers take the marks as nothing.
#pragma once

#if defined(__clang__)
#define ZARN_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ZARN_THREAD_ATTRIBUTE(x)
#endif

// A class whose objects are locks ("mutex" names the kind in messages).
#define CAPABILITY(x) ZARN_THREAD_ATTRIBUTE(capability(x))
// A class whose objects hold a lock from their making to their end.
#define SCOPED_CAPABILITY ZARN_THREAD_ATTRIBUTE(scoped_lockable)
// A field read or written only with the lock held.
#define GUARDED_BY(x) ZARN_THREAD_ATTRIBUTE(guarded_by(x))
// A function called only with the lock held; it leaves it held.
#define REQUIRES(...) ZARN_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// A function called only without the lock, which it takes itself.
#define EXCLUDES(...) ZARN_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// A function that takes the lock, and returns with it held.
#define ACQUIRE(...) ZARN_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
// A function that takes the lock when it returns the value given.
#define TRY_ACQUIRE(...) ZARN_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// A function that gives the lock up.
#define RELEASE(...) ZARN_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
// A function the analysis does not look into: only the lock itself, built
// on a primitive that carries no marks.
#define NO_THREAD_SAFETY_ANALYSIS ZARN_THREAD_ATTRIBUTE(no_thread_safety_analysis)
