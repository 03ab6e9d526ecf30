#pragma once
// The main loop's time source: a monotonic clock and a sleep. Tests inject their own.
namespace QOREngine {

class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Seconds on a monotonic clock.
    virtual double now();
    virtual void sleep(double seconds);
};

}  // namespace QOREngine
