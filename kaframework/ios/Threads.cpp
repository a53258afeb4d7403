#include "kaframework/ios/Threads.h"

#include "kaframework/ios/KaLog.h"

#include <pthread.h>

#include <cstring>

namespace KaNative {

bool Threads::launchTask(void* (*fn)(void*), void* arg) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, fn, arg);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        KaLog::error("Threads::launchTask: could not start a thread: %s", std::strerror(result));
        return false;
    }
    return true;
}

} // namespace KaNative
