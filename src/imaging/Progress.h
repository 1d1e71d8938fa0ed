#pragma once

#include <functional>
#include <utility>

// Where long pixel operations report how far they are. Calls arrive on the
// thread that started the operation, in order, one per step of the operation
// (so the same percentage may come several times in a row); the receiver
// decides whether to repaint.
enum : int {
    kProgressWorking = 1,  // percent holds 0..100
    kProgressFinished = 2, // percent carries nothing (0)
};

class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    virtual void Progress(int phase, int percent) = 0;
};

// A sink that forwards to a function, for callers that prefer a lambda.
class TProgressFunction : public TProgressSink {
public:
    explicit TProgressFunction(std::function<void(int phase, int percent)> f) : f_(std::move(f)) {}
    void Progress(int phase, int percent) override
    {
        if (f_)
            f_(phase, percent);
    }

private:
    std::function<void(int, int)> f_;
};

// Counts the steps of one operation and reports count * 100 / steps after each.
class TProgressCounter {
public:
    TProgressCounter(TProgressSink* sink, long long steps) : sink_(sink), steps_(steps > 0 ? steps : 1) {}

    void Step()
    {
        ++done_;
        if (sink_)
            sink_->Progress(kProgressWorking, static_cast<int>(done_ * 100 / steps_));
    }
    // Reports n steps one by one (each step is its own message).
    void Steps(long long n)
    {
        for (long long i = 0; i < n; ++i)
            Step();
    }
    void Finished()
    {
        if (sink_)
            sink_->Progress(kProgressFinished, 0);
    }
    long long Done() const { return done_; }

private:
    TProgressSink* sink_;
    long long steps_;
    long long done_ = 0;
};
