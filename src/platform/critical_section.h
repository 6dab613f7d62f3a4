// A process-wide lock with an explicit lifetime: unusable until Initialize,
// and unusable again after Delete. Not reentrant in use: a thread never
// takes the same lock twice.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace marvoy::platform {

class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Initialize();
  void Enter();
  void Leave();
  // REQUIRES: no thread holds or waits for the lock.
  void Delete();

 private:
#if defined(_WIN32)
  CRITICAL_SECTION lock_;
#else
  pthread_mutex_t lock_;
#endif
};

// Holds a lock for its lifetime, so that every path out of a scope releases it.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(TCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
  ~CriticalSectionGuard() { lock_.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  TCriticalSection& lock_;
};

}  // namespace marvoy::platform
