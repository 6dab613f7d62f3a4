/*
 * Backs TCriticalSection with a default-attribute pthread mutex: Initialize before any Enter,
 * Delete only after the last Leave.
 */
#include "platform/critical_section.h"

namespace marvoy::platform {

void TCriticalSection::Initialize() { pthread_mutex_init(&lock_, nullptr); }
void TCriticalSection::Enter() { pthread_mutex_lock(&lock_); }
void TCriticalSection::Leave() { pthread_mutex_unlock(&lock_); }
void TCriticalSection::Delete() { pthread_mutex_destroy(&lock_); }

}  // namespace marvoy::platform
