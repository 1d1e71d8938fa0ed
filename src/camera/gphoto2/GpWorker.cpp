#include "camera/gphoto2/GpWorker.h"

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Held by whichever job talks to libgphoto2 now. Never destroyed: a camera
// still open at exit is closed by a job while static objects go away.
std::mutex& LibraryLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::atomic<int>& StuckJobs()
{
    static std::atomic<int>* stuck = new std::atomic<int>(0);
    return *stuck;
}

constexpr std::chrono::milliseconds kWaitSlice{100};

} // namespace

struct TGpWorker::TShared {
    std::mutex Lock;
    std::condition_variable Wake;
    std::function<void(const TReport&)> Job;
    bool HasJob = false;
    bool Done = false;
    bool Quit = false;
    bool Abandoned = false;
    std::int64_t Reported = 0;
    std::uint64_t Reports = 0;
    std::exception_ptr Error;
};

TGpWorker::TGpWorker() : shared_(std::make_shared<TShared>())
{
    // The thread keeps the shared state alive; it is never joined when abandoned.
    std::thread([s = shared_] {
        // A camera that vanishes makes libgphoto2 write to a closed socket:
        // that must fail the write, not end the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::unique_lock<std::mutex> lock(s->Lock);
        for (;;) {
            s->Wake.wait(lock, [&] { return s->HasJob || s->Quit; });
            if (!s->HasJob)
                return;
            auto job = std::move(s->Job);
            s->Job = nullptr;
            s->HasJob = false;
            lock.unlock();
            std::exception_ptr error;
            {
                std::lock_guard<std::mutex> library(LibraryLock());
                bool givenUp = false;
                {
                    std::lock_guard<std::mutex> guard(s->Lock);
                    givenUp = s->Abandoned;
                }
                if (!givenUp) {
                    try {
                        job([&s](std::int64_t value) {
                            std::lock_guard<std::mutex> guard(s->Lock);
                            s->Reported = value;
                            ++s->Reports;
                            s->Wake.notify_all();
                        });
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                // What the job holds (the camera, its buffers) goes here, with libgphoto2 still ours.
                job = nullptr;
            }
            lock.lock();
            s->Error = error;
            s->Done = true;
            s->Wake.notify_all();
            if (s->Abandoned) {
                s->Error = nullptr;
                --StuckJobs();
                return;
            }
        }
    }).detach();
}

TGpWorker::~TGpWorker()
{
    std::lock_guard<std::mutex> guard(shared_->Lock);
    shared_->Quit = true;
    shared_->Wake.notify_all();
}

bool TGpWorker::Abandoned() const
{
    std::lock_guard<std::mutex> guard(shared_->Lock);
    return shared_->Abandoned;
}

int TGpWorker::Stuck()
{
    return StuckJobs().load();
}

void TGpWorker::Run(std::function<void(const TReport&)> job, std::chrono::milliseconds timeout,
                    const std::function<void(std::int64_t)>& onReport, const TWait& onWait)
{
    using TClock = std::chrono::steady_clock;
    TShared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.Lock);
    if (s.Abandoned)
        throw EGpTimeout("the camera stopped answering");
    s.Job = std::move(job);
    s.HasJob = true;
    s.Done = false;
    s.Error = nullptr;
    std::uint64_t seen = s.Reports;
    s.Wake.notify_all();
    auto giveUp = [&] {
        s.Abandoned = true;
        s.Quit = true;
        ++StuckJobs();
    };
    TClock::time_point deadline = TClock::now() + timeout;
    // The caller hears about every 100 ms, whether the job reports or not.
    TClock::time_point nextWait = TClock::now() + kWaitSlice;
    for (;;) {
        if (s.Reports != seen) {
            seen = s.Reports;
            const std::int64_t value = s.Reported;
            deadline = TClock::now() + timeout;
            if (onReport) {
                // The listener may take its time; the job goes on meanwhile.
                lock.unlock();
                onReport(value);
                lock.lock();
            }
            continue;
        }
        if (s.Done)
            break;
        auto now = TClock::now();
        if (onWait && now >= nextWait) {
            lock.unlock();
            const bool cancel = onWait();
            lock.lock();
            now = TClock::now();
            nextWait = now + kWaitSlice;
            if (cancel && !s.Done) {
                giveUp();
                throw EGpCancelled("the wait for the camera was given up");
            }
            continue;
        }
        if (now >= deadline) {
            giveUp();
            throw EGpTimeout("the camera did not answer within " + std::to_string(timeout.count() / 1000) + " s");
        }
        const auto until = onWait ? std::min(deadline, nextWait) : deadline;
        s.Wake.wait_until(lock, until, [&] { return s.Done || s.Reports != seen; });
    }
    if (s.Error)
        std::rethrow_exception(std::exchange(s.Error, nullptr));
}
