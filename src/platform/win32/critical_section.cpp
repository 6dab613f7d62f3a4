/*
 * Backs TCriticalSection with a Windows critical section: Initialize before any Enter, Delete only
 * after the last Leave.
 */
#include "platform/critical_section.h"

namespace marvoy::platform {

void TCriticalSection::Initialize() { InitializeCriticalSection(&lock_); }
void TCriticalSection::Enter() { EnterCriticalSection(&lock_); }
void TCriticalSection::Leave() { LeaveCriticalSection(&lock_); }
void TCriticalSection::Delete() { DeleteCriticalSection(&lock_); }

}  // namespace marvoy::platform
