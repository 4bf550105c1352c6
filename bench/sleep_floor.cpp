// What wakeups alone cost on this machine: one thread per rate given, each sleeping 1/rate
// seconds at a time (as the editor's main loop sleeps its 20 ms) and doing nothing else,
// until the seconds are over. scripts/bench-idle builds it with the system's compiler and
// reads its processor time from /proc as it reads the editor's, with the editor's own
// threads' sleep rates, so that the figure beside the editor's is the part no work could save.
// Prints its own processor time (every thread, kernel and user) as a percentage of one core.
// Usage: sleep_floor SECONDS RATE...   (rates in wakeups a second; below 1 a thread is left out)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(std::atof(argv[1]));
    std::vector<std::thread> threads;
    for (int i = 2; i < argc; ++i) {
        const double rate = std::atof(argv[i]);
        if (!(rate >= 1.0)) continue;
        threads.emplace_back([rate, end] {
            const auto period = std::chrono::duration<double>(1.0 / rate);
            while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(period);
        });
    }
    for (std::thread& t : threads) t.join();
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.2f\n", 100.0 * (static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9) / wall);
    return 0;
}
