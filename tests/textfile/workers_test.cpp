// Workers: every index runs once, all at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <chrono>
#include <thread>

#include "workers.h"

namespace {

TEST(run_workers, runs_every_index_once_and_at_once) {
    for (int count = 1; count <= 8; count++) {
        struct shared {
            std::atomic<int> runs[8];
            std::atomic<int> arrived;
            int count;
        } s;
        for (auto &r : s.runs)
            r.store(0);
        s.arrived.store(0);
        s.count = count;
        // Each waits until all have arrived: they can only all return if
        // they run at the same time.
        auto work = [](void *context, int index) {
            shared *s = static_cast<shared *>(context);
            s->runs[index]++;
            s->arrived++;
            while (s->arrived.load() < s->count) {
            }
        };
        ASSERT_EQ(run_workers(work, &s, count), 0);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(s.runs[i].load(), i < count ? 1 : 0) << i;
    }
    EXPECT_EQ(run_workers([](void *, int) {}, nullptr, 0), -1);
    EXPECT_GE(worker_processors(), 1);
}

#ifdef CPU_COUNT
// Run under taskset, or in a container that gives it one processor, the
// program counts the processors it may use, not those the machine has.
TEST(worker_processors, counts_the_processors_the_process_may_run_on) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int one = -1;
    for (int i = 0; i < CPU_SETSIZE && one < 0; i++)
        if (CPU_ISSET(i, &saved))
            one = i;
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(one, &only);
    ASSERT_EQ(sched_setaffinity(0, sizeof only, &only), 0);
    EXPECT_EQ(worker_processors(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_GE(worker_processors(), 1);
}
#endif

// A worker that waits long falls asleep; the change and the wake after it
// must wake it, however the two fall against its falling asleep.
TEST(worker_wait, wakes_after_the_change_it_waits_for) {
    for (int delay_us : {0, 10, 100, 1000, 20000}) {
        struct shared {
            std::atomic<int> value;
            int delay_us;
        } s;
        s.value.store(0);
        s.delay_us = delay_us;
        auto work = [](void *context, int index) {
            shared *s = static_cast<shared *>(context);
            if (index == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(s->delay_us));
                s->value.store(1);
                worker_wake();
                return;
            }
            worker_wait([](const void *c) { return static_cast<const shared *>(c)->value.load() == 1; }, s);
            EXPECT_EQ(s->value.load(), 1);
        };
        ASSERT_EQ(run_workers(work, &s, 4), 0) << delay_us;
    }
}

} // namespace
