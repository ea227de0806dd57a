// Workers over POSIX threads.
#include "workers.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

enum {
    most_workers = 16,
    // A worker's frames hold a block of the file, a line and an item line:
    // some 30 KB. The stack is only reserved; its pages are taken as used.
    worker_stack_size = 256 * 1024,
};

enum start_signal { signal_wait, signal_go, signal_give_up };

struct worker_start {
    void (*work)(void *, int);
    void *context;
    std::atomic<int> signal;
};

struct worker_seat {
    worker_start *start;
    int index;
};

// Each thread waits until every one exists, so that either all run or none.
void *worker_body(void *argument)
{
    worker_seat *seat = static_cast<worker_seat *>(argument);
    worker_start *start = seat->start;
    int signal;
    while ((signal = start->signal.load(std::memory_order_acquire)) == signal_wait)
        sched_yield();
    if (signal == signal_go)
        start->work(start->context, seat->index);
    return nullptr;
}

// The sleepers of worker_wait: one set for the program, as one pass runs at
// a time. A waker that counts none has changed what they wait for before
// counting, and a sleeper counts itself before it asks, so none sleeps
// through its wake.
pthread_mutex_t sleep_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake_up = PTHREAD_COND_INITIALIZER;
std::atomic<int> sleepers{0};

// Asking again this often before sleeping takes about as long as a chunk's
// turn comes late as a rule, and less than falling asleep and waking.
const int asks_before_sleeping = 2000;

inline void pause_a_moment()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void worker_wait(bool (*done)(const void *context), const void *context)
{
    for (int i = 0; i < asks_before_sleeping; i++) {
        if (done(context))
            return;
        pause_a_moment();
    }
    sleepers.fetch_add(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    pthread_mutex_lock(&sleep_lock);
    while (!done(context))
        pthread_cond_wait(&wake_up, &sleep_lock);
    pthread_mutex_unlock(&sleep_lock);
    sleepers.fetch_sub(1);
}

void worker_wake()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers.load() == 0)
        return;
    pthread_mutex_lock(&sleep_lock);
    pthread_cond_broadcast(&wake_up);
    pthread_mutex_unlock(&sleep_lock);
}

// The processors this process may run on: those of its affinity where the
// system tells them (taskset, a container's cpuset), else those online.
int worker_processors()
{
#ifdef CPU_COUNT
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed) > most_workers ? most_workers : CPU_COUNT(&allowed);
#endif
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1)
        return 1;
    return online > most_workers ? most_workers : static_cast<int>(online);
}

int run_workers(void (*work)(void *context, int index), void *context, int count)
{
    if (count < 1 || count > most_workers)
        return -1;
    worker_start start;
    start.work = work;
    start.context = context;
    start.signal.store(signal_wait);
    worker_seat seats[most_workers];
    pthread_t threads[most_workers];
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return -1;
    pthread_attr_setstacksize(&attributes, worker_stack_size);
    int started = 1;
    for (; started < count; started++) {
        seats[started] = worker_seat{&start, started};
        if (pthread_create(&threads[started], &attributes, worker_body, &seats[started]) != 0)
            break;
    }
    pthread_attr_destroy(&attributes);
    bool all = started == count;
    start.signal.store(all ? signal_go : signal_give_up, std::memory_order_release);
    if (all)
        work(context, 0);
    for (int i = 1; i < started; i++)
        pthread_join(threads[i], nullptr);
    return all ? 0 : -1;
}
