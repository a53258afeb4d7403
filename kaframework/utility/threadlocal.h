#pragma once
// utility::threadlocal: one value per thread in a heap cell of its own, zero-initialised at the thread's first access.
// When a thread ends its cell is freed; what the cell points to is not touched.

#include <pthread.h>

namespace utility {

template <class T>
class threadlocal {
public:
    threadlocal() { pthread_key_create(&key_, &destroyCell); }
    ~threadlocal() { pthread_key_delete(key_); }
    threadlocal(const threadlocal&) = delete;
    threadlocal& operator=(const threadlocal&) = delete;

    T* cell() {
        T* c = static_cast<T*>(pthread_getspecific(key_));
        if (!c) {
            c = new T();
            pthread_setspecific(key_, c);
        }
        return c;
    }

    T& get() { return *cell(); }

    // Frees the calling thread's cell now (the main thread never runs key destructors).
    void freeCurrent() {
        destroyCell(pthread_getspecific(key_));
        pthread_setspecific(key_, nullptr);
    }

private:
    static void destroyCell(void* p) { delete static_cast<T*>(p); }
    pthread_key_t key_;
};

} // namespace utility
